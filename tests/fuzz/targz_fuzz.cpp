// The self-update archive: gzip around tar, searched for the executable. Half the inputs are
// taken as they are (the gzip layer), the other half are a tar stream that is compressed here
// first, so the tar reader sees mutated headers instead of gzip checksum failures.
#include <fmt/format.h>
#include <zlib.h>

#include <string>

#include "flow/update/install.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_target.h"

namespace {

std::string Gzip(std::string_view raw) {
  z_stream zs{};
  if (deflateInit2(&zs, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&zs, raw.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace

TOLVA_FUZZ_TARGET(targz) {
  tolva::fuzz::FuzzInput in(data, size);
  bool raw_tar = in.TakeByte() & 1;
  std::string archive = raw_tar ? Gzip(in.Rest()) : std::string(in.Rest());
  auto binary = tolva::flow::update::ExtractFromTarGz(archive, "tolva");
  if (binary && raw_tar) {
    // An entry is a header block and its content padded to whole blocks, all inside the stream.
    size_t blocks = (binary->size() + 511) / 512 + 1;
    FUZZ_CHECK_MSG(blocks * 512 <= in.Rest().size(),
                   fmt::format("{} bytes found in a tar stream of {}", binary->size(), in.Rest().size()));
  }
  return 0;
}
