#pragma once
// A folder of a test run's own for the files its cases write: two runs of a suite side by side
// never read each other's half-written file. What was written goes with it at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace fbxtest {

class Scratch
{
public:
    // `prefix`: the start of the folder's name under the test temporary folder.
    explicit Scratch(const std::string& prefix)
    {
        std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()))
            dir_ = pattern + "/";
    }
    ~Scratch()
    {
        for (const std::string& f : written_)
            std::remove(f.c_str());
        if (!dir_.empty())
            ::rmdir(dir_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // "" when the folder could not be made.
    std::string path(const std::string& name)
    {
        if (dir_.empty())
            return std::string();
        written_.insert(dir_ + name);
        return dir_ + name;
    }

private:
    std::string dir_;
    std::set<std::string> written_;
};

}  // namespace fbxtest
