// Firmware bundle and compass fit speed, each against a peer in the same run:
//  - load of a bundle with four 256 KiB images (from a file) against zlib's uncompress of the
//    same four streams (goal: at least 0.8 x its throughput);
//  - cipheredImage of 1 MiB against OpenSSL's AES-128-ECB of the same bytes with the
//    processor's AES instructions masked (goal: at most 10 x its time, and at most 50 ms);
//  - solve of 1500 compass samples against GSL's gsl_multifit_linear on the same 1500 x 10
//    design matrix (goal: at most 3 x its time).
// The program runs itself again with OPENSSL_ia32cap set when it is not, since libcrypto reads
// it when it is loaded. The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_vector.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/timereporter.h"
#include "tools/fwbundle/fwbundle.h"
#include "zucore/comm/calibrationparametersolver.h"
#include "zucore/comm/firmwarebundle.h"

namespace {

constexpr size_t kImage = 256 * 1024;
constexpr size_t kCipherBytes = 1024 * 1024;
// AES-NI (bit 57) and PCLMULQDQ (bit 33) of the first capability word off.
const char* const kMask = "~0x200000200000000";

struct BundleFixture {
    BundleFixture()
    {
        fwbundle::Contents c;
        for (int i = 0; i < fwbundle::kSlots; ++i) {
            c.images[size_t(i)] = fwbundle::seededImage(100 + uint64_t(i), kImage);
            fwbundle::parseVersion("1.0.0." + std::to_string(i), c.versions[size_t(i)]);
            uLongf len = compressBound(kImage);
            fwbundle::Bytes packed(len);
            compress2(packed.data(), &len, c.images[size_t(i)].data(), kImage, 9);
            packed.resize(len);
            streams.push_back(std::move(packed));
        }
        char tmpl[] = "/tmp/vs_firmware_bench_XXXXXX";
        const int fd = ::mkstemp(tmpl);
        if (fd >= 0)
            ::close(fd);
        path = tmpl;
        fwbundle::writeFile(path, fwbundle::write(c));
    }
    ~BundleFixture() { ::unlink(path.c_str()); }
    std::string path;
    std::vector<fwbundle::Bytes> streams;
};

BundleFixture& bundleFixture()
{
    static BundleFixture f;
    return f;
}

void BM_BundleLoad(benchmark::State& state)
{
    const std::string& path = bundleFixture().path;
    for (auto _ : state) {
        zucore::comm::kova::HWCP_FirmwareBundle b;
        if (b.load(path) != 1) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(b.images().get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(4 * kImage));
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const auto& streams = bundleFixture().streams;
    std::vector<uint8_t> out(kImage);
    for (auto _ : state) {
        for (const auto& s : streams) {
            uLongf len = kImage;
            if (uncompress(out.data(), &len, s.data(), uLong(s.size())) != Z_OK || len != kImage) {
                state.SkipWithError("uncompress failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(4 * kImage));
}

const uint8_t kKey[16] = {
    0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

void BM_CipheredImage(benchmark::State& state)
{
    fwbundle::Contents c = fwbundle::fixtureContents();
    c.images[fwbundle::HubApp] = fwbundle::seededImage(7, kCipherBytes);
    const fwbundle::Bytes file = fwbundle::write(c);
    zucore::comm::kova::HWCP_FirmwareBundle b;
    if (b.loadBytes(file.data(), file.size()) != 1) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state) {
        std::vector<uint8_t> out = b.cipheredImage(kKey, 16, 'H', 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCipherBytes));
}

void BM_OpenSslAes128Ecb(benchmark::State& state)
{
    const fwbundle::Bytes in = fwbundle::seededImage(7, kCipherBytes);
    std::vector<uint8_t> out(kCipherBytes + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        if (EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), int(in.size())) != 1 || size_t(n) != kCipherBytes) {
            state.SkipWithError("EVP_EncryptUpdate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCipherBytes));
    state.SetLabel(
        std::string("OPENSSL_ia32cap=") + (std::getenv("OPENSSL_ia32cap") ? std::getenv("OPENSSL_ia32cap") : ""));
}

// 1500 samples on a turned ellipsoid with 1 LSB of noise.
const std::vector<int16_t>& compassSamples()
{
    static const std::vector<int16_t> values = [] {
        std::vector<int16_t> v;
        std::mt19937 gen(3);
        std::normal_distribution<double> n(0, 1);
        const double radii[3] = {480, 600, 720}, c = std::cos(0.6), s = std::sin(0.6);
        for (int i = 0; i < 1500; ++i) {
            double u[3] = {n(gen), n(gen), n(gen)};
            const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            for (int k = 0; k < 3; ++k)
                u[k] = u[k] / len * radii[k];
            const double p[3] = {120 + c * u[0] - s * u[1], -80 + s * u[0] + c * u[1], 40 + u[2]};
            for (double x : p)
                v.push_back(int16_t(std::lround(x + n(gen))));
        }
        return v;
    }();
    return values;
}

void BM_CompassSolve(benchmark::State& state)
{
    const auto& v = compassSamples();
    zucore::comm::HWCP_CalibrationParameterSolver solver;
    for (auto _ : state) {
        solver.release();
        if (!solver.solve(v.data(), v.size())) {
            state.SkipWithError("no fit");
            break;
        }
        benchmark::DoNotOptimize(solver.transform());
    }
}

void BM_GslMultifitLinear(benchmark::State& state)
{
    const auto& v = compassSamples();
    const size_t n = v.size() / 3;
    gsl_matrix* x = gsl_matrix_alloc(n, 10);
    gsl_vector* y = gsl_vector_alloc(n);
    gsl_vector* c = gsl_vector_alloc(10);
    gsl_matrix* cov = gsl_matrix_alloc(10, 10);
    gsl_multifit_linear_workspace* w = gsl_multifit_linear_alloc(n, 10);
    for (size_t i = 0; i < n; ++i) {
        const double px = v[3 * i], py = v[3 * i + 1], pz = v[3 * i + 2];
        const double row[10] = {
            px * px, py * py, pz * pz, 2 * px * py, 2 * px * pz, 2 * py * pz, 2 * px, 2 * py, 2 * pz, 1};
        for (size_t j = 0; j < 10; ++j)
            gsl_matrix_set(x, i, j, row[j]);
        gsl_vector_set(y, i, 1.0);
    }
    double chisq = 0;
    for (auto _ : state) {
        gsl_multifit_linear(x, y, c, cov, &chisq, w);
        benchmark::DoNotOptimize(chisq);
    }
    gsl_multifit_linear_free(w);
    gsl_matrix_free(cov);
    gsl_vector_free(c);
    gsl_vector_free(y);
    gsl_matrix_free(x);
}

BENCHMARK(BM_BundleLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CipheredImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslAes128Ecb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompassSolve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GslMultifitLinear)->Unit(benchmark::kMicrosecond);

void printRatio(const benchutil::TimeReporter& r, const char* name, const char* what, const char* peer, double limit,
    bool atLeast, bool throughput)
{
    const auto a = r.seconds.find(what), b = r.seconds.find(peer);
    if (a == r.seconds.end() || b == r.seconds.end() || a->second <= 0 || b->second <= 0)
        return;
    // Throughput ratio is the peer's time over ours; a time ratio is ours over the peer's.
    const double ratio = throughput ? b->second / a->second : a->second / b->second;
    const bool met = atLeast ? ratio >= limit : ratio <= limit;
    std::printf("%-40s %8.3f  (goal %s %.1f: %s)\n", name, ratio, atLeast ? ">=" : "<=", limit, met ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("OPENSSL_ia32cap")) {
        ::setenv("OPENSSL_ia32cap", kMask, 1);
        ::execv("/proc/self/exe", argv);
        std::perror("bench_firmware: cannot run itself again");
        return 1;
    }
    // Freed image buffers stay with the process, as the peer's one output buffer does: the
    // loads measure the reading and inflating, not the kernel handing out fresh pages.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchutil::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatio(reporter, "load / uncompress throughput", "BM_BundleLoad", "BM_ZlibUncompress", 0.8, true, true);
    printRatio(
        reporter, "cipheredImage / OpenSSL ECB time", "BM_CipheredImage", "BM_OpenSslAes128Ecb", 10, false, false);
    const auto c = reporter.seconds.find("BM_CipheredImage");
    if (c != reporter.seconds.end())
        std::printf("%-40s %8.3f  (goal <= 50 ms: %s)\n", "cipheredImage of 1 MiB, ms", c->second * 1000,
            c->second * 1000 <= 50 ? "met" : "MISSED");
    printRatio(
        reporter, "solve / gsl_multifit_linear time", "BM_CompassSolve", "BM_GslMultifitLinear", 3, false, false);
    benchmark::Shutdown();
    return 0;
}
