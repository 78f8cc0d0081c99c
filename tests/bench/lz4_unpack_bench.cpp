// Unpacking a 35 MB mesh payload as the loader does it (the payload hash
// checked, then the frame decoded straight into the destination and its
// indices checked against the vertex count there) against a
// raw decode of the same frame and a memcpy of the unpacked bytes; and, for
// comparison, the earlier frames with a content checksum streamed through
// 8 KiB pieces. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <lz4frame.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/lz4_unpack.hpp"
#include "assets/resource_writer.hpp"
#include "model/mesh_checks.hpp"

namespace {

// 35 MiB: 35 << 20 = 36,700,160 bytes of unpacked data.
constexpr size_t kTargetBytes = 35u << 20;
constexpr uint32_t kGrid = 1024;
// 1024 * 1024 vertices of 32 bytes each, 33,554,432 bytes; the remaining 3,145,728 bytes are
// indices.
constexpr uint32_t kVertexBytes = kGrid * kGrid * 32;

// Mesh-like data: a wavy grid's positions, normals and texture coordinates,
// then 32-bit triangle indices, about 35 MB in all.
std::vector<uint8_t> mesh_data() {
  const uint32_t grid = kGrid;
  std::vector<float> vertices;
  for (uint32_t y = 0; y < grid; ++y)
    for (uint32_t x = 0; x < grid; ++x) {
      const float fx = float(x) / grid, fy = float(y) / grid;
      const float h = 0.1f * std::sin(fx * 20) * std::cos(fy * 20);
      // Eight floats, 32 bytes, per vertex: position, normal and texture coordinate.
      vertices.insert(vertices.end(), {fx, h, fy, -std::cos(fx * 20) * 0.2f, 1.0f, std::sin(fy * 20) * 0.2f, fx, fy});
    }
  std::vector<uint8_t> bytes(vertices.size() * 4);
  std::memcpy(bytes.data(), vertices.data(), bytes.size());
  // The row wraps modulo grid - 1, so y stays in 0 to 1022 and every quad's corners are real
  // vertices. Each quad adds 24 bytes, and 3,145,728 / 24 = 131,072 quads fill the target exactly,
  // a little over 128 rows' worth.
  for (uint32_t y = 0; bytes.size() < kTargetBytes; y = (y + 1) % (grid - 1))
    for (uint32_t x = 0; x + 1 < grid && bytes.size() < kTargetBytes; ++x) {
      const uint32_t a = y * grid + x, b = a + 1, c = a + grid, d = c + 1;
      for (uint32_t i : {a, c, b, b, c, d}) {
        const auto* p = reinterpret_cast<const uint8_t*>(&i);
        bytes.insert(bytes.end(), p, p + 4);
      }
    }
  return bytes;
}

// The same key is given to `seal_resource`, `check_resource_seal` and `check_mesh_contents`; they
// must agree for the checks to pass.
constexpr const char* kKey = "bench.glb:[Mesh 1/1, Prim 1/1]";

// Positions, normals and texture coordinates, then the 32-bit indices.
MeshHeader mesh_header_of(size_t data_size) {
  MeshHeader header{};
  header.flags = 5;
  header.index_format = 2;
  header.index_offset = kVertexBytes;
  header.index_count = static_cast<uint32_t>((data_size - kVertexBytes) / 4);
  return header;
}

// Members initialize in declaration order, which this relies on: `header` needs `data`'s size, and
// `file` needs both.
struct Fixture {
  std::vector<uint8_t> data = mesh_data();
  MeshHeader header = mesh_header_of(data.size());
  std::vector<uint8_t> file = *seal_resource(kKey, *encode_mesh_payload(header, data));
  std::vector<uint8_t> checksummed_frame;
  std::vector<uint8_t> destination = std::vector<uint8_t>(data.size());

  // The comparison frame carries a content checksum; its buffer is sized to the library's bound
  // first, then shrunk to the size actually written.
  Fixture() {
    LZ4F_preferences_t preferences{};
    preferences.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
    checksummed_frame.resize(LZ4F_compressFrameBound(data.size(), &preferences));
    checksummed_frame.resize(
        LZ4F_compressFrame(checksummed_frame.data(), checksummed_frame.size(), data.data(), data.size(), &preferences));
  }
  ByteSpan payload() const { return *mesh_payload(file); }
};

// Built on the first call and then shared by `main` and every benchmark, so the cost of making and
// compressing the data is never timed.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// The earlier unpacking: 32 KiB input pieces, 8 KiB output pieces copied on,
// the frame's content checksum checked by the library.
void streamed_unpack(ByteSpan frame, std::span<uint8_t> destination) {
  LZ4F_dctx* context = nullptr;
  LZ4F_createDecompressionContext(&context, LZ4F_VERSION);
  uint8_t output[8192];
  size_t read = 0, written = 0;
  for (;;) {
    // `LZ4F_decompress` sets `input_size` to the bytes it consumed, and `read` advances by that,
    // not by what was offered.
    size_t input_size = std::min<size_t>(32768, frame.size() - read);
    size_t output_size = sizeof output;
    const size_t hint = LZ4F_decompress(context, output, &output_size, frame.data() + read, &input_size, nullptr);
    if (LZ4F_isError(hint) || output_size > destination.size() - written) break;
    std::memcpy(destination.data() + written, output, output_size);
    read += input_size;
    written += output_size;
    if (hint == 0 || (input_size == 0 && output_size == 0)) break;
  }
  LZ4F_freeDecompressionContext(context);
}

// One call with the whole frame and the whole destination; the result is not checked, so this is
// the bare decode speed.
void raw_decode(ByteSpan frame, std::span<uint8_t> destination) {
  LZ4F_dctx* context = nullptr;
  LZ4F_createDecompressionContext(&context, LZ4F_VERSION);
  size_t output_size = destination.size();
  size_t input_size = frame.size();
  LZ4F_decompress(context, destination.data(), &output_size, frame.data(), &input_size, nullptr);
  LZ4F_freeDecompressionContext(context);
}

std::map<std::string, double> seconds;

// The whole loop is timed with a steady clock and divided by the iteration count; the result goes
// into `seconds` under `name` for `main`.
template <class Step>
void measure(benchmark::State& state, const char* name, Step step) {
  Fixture& f = fixture();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    step(f);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  seconds[name] = elapsed.count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.data.size()));
}

void Memcpy(benchmark::State& state) {
  measure(state, "memcpy", [](Fixture& f) { std::memcpy(f.destination.data(), f.data.data(), f.data.size()); });
}

void RawDecode(benchmark::State& state) {
  measure(state, "raw", [](Fixture& f) { raw_decode(mesh_compressed_bytes(f.payload()), f.destination); });
}

// Any failed check aborts the process, so no time is ever reported for an unpack that went wrong.
// The vertex count passed is the grid's 1024 * 1024.
void HashAndUnpack(benchmark::State& state) {
  measure(state, "unpack", [](Fixture& f) {
    const ByteSpan payload = f.payload();
    if (!check_resource_seal(f.file, kKey, 0).ok() || !unpack_lz4_payload<MeshHeader>(payload, f.destination).ok() ||
        !check_mesh_contents(kKey, f.destination, f.header, kGrid * kGrid, f.header.index_count).ok()) {
      std::abort();
    }
  });
}

void ChecksummedStream(benchmark::State& state) {
  measure(state, "earlier", [](Fixture& f) { streamed_unpack(f.checksummed_frame, f.destination); });
}

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(RawDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(HashAndUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(ChecksummedStream)->Unit(benchmark::kMillisecond);

}  // namespace

// Checked once before the benchmarks: unpacking must give back the original bytes, and the exit
// code depends only on this.
int main(int argc, char** argv) {
  Fixture& f = fixture();
  std::vector<uint8_t> check(f.data.size());
  const bool correct = unpack_lz4_payload<MeshHeader>(f.payload(), check).ok() && check == f.data;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto gbps = [&](const char* name) { return double(f.data.size()) / seconds[name] / 1e9; };
  // Ratios are printed only when all four benchmarks have stored a time.
  if (seconds.size() == 4) {
    std::printf("%.1f MB unpacked from %.1f MB: memcpy %.2f GB/s, raw decode %.2f GB/s, hash + unpack + check %.2f GB/s, "
                "earlier checksummed stream %.2f GB/s\n",
                f.data.size() / 1e6, mesh_header(f.payload()).compressed_size / 1e6, gbps("memcpy"), gbps("raw"),
                gbps("unpack"), gbps("earlier"));
    // The first ratio is raw decode time over unpack time, so values near 1 mean the hash and
    // checks cost little; the second is how many times faster the unpack is than the streamed
    // checksummed frame.
    std::printf("hash + unpack + check / raw decode = %.2f (at least 0.67 wanted); / earlier = %.2fx\n",
                seconds["raw"] / seconds["unpack"], seconds["earlier"] / seconds["unpack"]);
  }
  std::printf("unpacked bytes %s\n", correct ? "match" : "DIFFER");
  return correct ? 0 : 1;
}
