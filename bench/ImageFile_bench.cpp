// Verifying a 4 MB image file beside reading the same file with plain fread in 16 KB pieces,
// and reading its data for the transfer beside the same fread with the CRC of every piece, each
// pair measured in one scenario. The file stays in the page cache, so the figures compare the
// host's work, not the disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "CoreCode/HOST_HdlcFrame.h"
#include "download/ImageDataReader.h"
#include "download/ImageFile.h"
#include "download/ImageFileWriter.h"

namespace pst {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using StdioFile = std::unique_ptr<std::FILE, FileCloser>;

constexpr size_t kDataLength = 4 * 1024 * 1024;
constexpr size_t kPiece = 16384;

std::vector<uint8_t> Data() {
    std::vector<uint8_t> data(kDataLength);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 14));
    return data;
}

// A 4 MB image in a temporary file, removed at exit.
class BenchImage {
public:
    static BenchImage& Get() {
        static BenchImage image;
        return image;
    }
    const std::string& Path() const { return m_path; }
    size_t FileLength() const { return m_length; }

private:
    BenchImage() {
        std::string name = "/tmp/pst-image-bench-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        ::close(fd);
        m_path = name;
        const ImageFileWriter writer({"HW-MV215", "V1.00.00", 0});
        if (!writer.Write(m_path, Data())) throw std::runtime_error("cannot write the image");
        m_length = writer.HeaderLength(kDataLength) + kDataLength;
    }
    ~BenchImage() { ::unlink(m_path.c_str()); }

    std::string m_path;
    size_t m_length = 0;
};

// The references: the whole file in 16 KB pieces with plain fread, without and with the CRC
// of every piece as the verification computes it (the CPU part of it).
void Fread16K(const std::string& path) {
    std::array<uint8_t, kPiece> buffer{};
    StdioFile f(std::fopen(path.c_str(), "rb"));
    size_t total = 0;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get())) total += n;
    benchmark::DoNotOptimize(total);
}

void Fread16KWithCrc(const std::string& path) {
    std::array<uint8_t, kPiece> buffer{};
    StdioFile f(std::fopen(path.c_str(), "rb"));
    uint16_t crc = 0;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get()))
        crc ^= Crc16X25(std::span(buffer).first(n));
    benchmark::DoNotOptimize(crc);
}

void BM_ImageFileOpenVerify(benchmark::State& state) {
    const BenchImage& image = BenchImage::Get();
    ImageFile file;
    bench::Compare(
        state,
        [&] {
            if (!file.Open(image.Path())) state.SkipWithError("verification failed");
            file.Close();
        },
        [&] { Fread16K(image.Path()); }, 1e3, "ms");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.FileLength()));
}
BENCHMARK(BM_ImageFileOpenVerify);

// Reading the data part in 16 KB packets for the transfer, each chunk checked again.
void BM_ImageDataReader16K(benchmark::State& state) {
    const BenchImage& image = BenchImage::Get();
    ImageDataReader reader;
    std::array<uint8_t, kPiece> packet{};
    bench::Compare(
        state,
        [&] {
            if (!reader.Open(image.Path())) state.SkipWithError("cannot open");
            size_t total = 0;
            while (const size_t n = reader.Read(packet).value_or(0)) total += n;
            benchmark::DoNotOptimize(total);
        },
        [&] { Fread16KWithCrc(image.Path()); }, 1e3, "ms");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataLength));
}
BENCHMARK(BM_ImageDataReader16K);

}  // namespace
}  // namespace pst
