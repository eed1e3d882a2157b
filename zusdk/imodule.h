#pragma once

class ZUApplication;

namespace zusdk {

// A feature module: it builds its panels, menus and settings pages through the SDK in
// initialize (false: the host releases it and drops it), stops in shutdown and frees its
// objects in release (it may delete itself there; the host never deletes it).
class IModule
{
public:
    virtual bool initialize(ZUApplication* app) = 0;
    virtual void shutdown() = 0;
    virtual void release() = 0;
    virtual ~IModule() = default;
};

}  // namespace zusdk

using zusdk::IModule;
