/*
 * Serves small amusements over HTTP: a redirect to a random comic page, generated species pictures
 * and a coloured text animation. Pictures are drawn into a pixel buffer and encoded in memory by
 * libpng, with the species number as the random seed, so nothing is stored. The animation is a
 * streamed response that produces one frame at a time until its count is reached, the client stops
 * reading or the simulator shuts down.
 */
#include "sim/fun.h"

#include <png.h>

#include <random>
#include <thread>

#include "sim/context.h"
#include "sim/crypto.h"
#include "sim/http.h"

namespace tolva::sim {

namespace {

constexpr int kComics = 3000;
constexpr int kSpecies = 151;

// libpng may call this many times for one picture, so each piece is appended. The pointer is the
// string given to png_set_write_fn.
void AppendPng(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

const char* kSquid[] = {
    "      ___      ",
    "    /     \\    ",
    "   | o   o |   ",
    "    \\  ^  /    ",
    "    /|||||\\    ",
    "   / ||||| \\   ",
};

// Both ends are included: for 1 and 3000 the remainder is 0 to 2999, so the result is 1 to 3000.
// hi must not be below lo.
int RandomInt(int lo, int hi) {
  return lo + static_cast<int>(RandomU64() % static_cast<uint64_t>(hi - lo + 1));
}

}  // namespace

base::Result<std::string> SpeciesPng(int n) {
  constexpr int w = 64, h = 64;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return base::Fail("cannot create a PNG writer");
  png_infop info = png_create_info_struct(png);
  std::string out;
  std::vector<png_byte> pixels(static_cast<size_t>(w * h * 4));
  // A round creature: its colour and size follow from n.
  std::mt19937 rng(static_cast<uint32_t>(n));
  // Each channel lies between 55 and 254, which keeps the body lighter than the eyes at 20. The
  // order of the draws matters, as changing it would change every picture.
  png_byte r = static_cast<png_byte>(rng() % 200 + 55), g = static_cast<png_byte>(rng() % 200 + 55),
           b = static_cast<png_byte>(rng() % 200 + 55);
  // The radius is 14 to 27, so the circle fits within the 32 pixels from the centre to the edge.
  int radius = 14 + static_cast<int>(rng() % 14);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      png_byte* p = &pixels[static_cast<size_t>((y * w + x) * 4)];
      int dx = x - w / 2, dy = y - h / 2;
      bool body = dx * dx + dy * dy <= radius * radius;
      // Two dots 6 pixels to either side of the centre and 4 above it. They reach less than 10
      // pixels out, so they lie inside even the smallest body.
      bool eye = (dx + 6) * (dx + 6) + (dy + 4) * (dy + 4) <= 6 || (dx - 6) * (dx - 6) + (dy + 4) * (dy + 4) <= 6;
      p[0] = eye ? 20 : r;
      p[1] = eye ? 20 : g;
      p[2] = eye ? 20 : b;
      p[3] = body ? 255 : 0;
    }
  // libpng reports errors by jumping back here, so this must come before the writing calls. The
  // string and the buffer are declared above it so that the jump skips no destructors.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return base::Fail("cannot encode the PNG picture");
  }
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, &pixels[static_cast<size_t>(y * w * 4)]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string AnimationFrame(int i) {
  static const int colours[] = {196, 202, 208, 214, 220, 226, 190, 154, 118, 82, 46, 47, 48, 49, 51, 45, 39, 33, 27, 21};
  // Colours repeat after 20 frames and the indent after 8: frame 21 uses colour 202 and five
  // spaces. i must not be negative.
  int colour = colours[i % static_cast<int>(std::size(colours))];
  std::string frame = "\x1b[2J\x1b[H\x1b[38;5;" + std::to_string(colour) + "m";
  std::string pad(static_cast<size_t>(i % 8), ' ');
  for (const char* line : kSquid) frame += pad + line + "\n";
  return frame;
}

void RegisterFunRoutes(Router& router, SimContext& sim) {
  router.Get("/fun/comic/?", [&sim](const HttpRequest&) {
    return HttpResponse::Redirect(sim.BaseUrl() + "/fun/comic/" + std::to_string(RandomInt(1, kComics)) + "/");
  });
  router.Get("/fun/comic/([0-9]{1,6})/?", [](const HttpRequest& req) {
    std::string n = HtmlEscape(req.matches.at(1));
    return HttpResponse::Html(200, "<!doctype html><html><head><title>Comic #" + n +
                                       "</title></head><body>\n<h1>Comic #" + n +
                                       "</h1>\n<pre>  (o_o)  \"It works on my machine.\"\n</pre>\n</body></html>\n");
  });
  // Accepts /fun/species/025.png, /fun/species/25.png and /fun/species025.png.
  router.Get("/fun/species/?([0-9]{1,3})\\.png", [](const HttpRequest& req) {
    // The route admits one to three digits, so stoi cannot fail or overflow; "025" becomes 25 and
    // "000" is refused below.
    int n = std::stoi(req.matches.at(1));
    if (n < 1 || n > kSpecies) return HttpResponse::Text(404, "No such species.\n");
    auto png = SpeciesPng(n);
    if (!png) return HttpResponse::Text(500, png.error().message() + "\n");
    HttpResponse r = HttpResponse::Text(200, std::move(*png));
    r.contentType = "image/png";
    return r;
  });
  router.Get("/fun/animation/?", [&sim](const HttpRequest& req) {
    // Endless like the real thing unless the caller asks for a number of frames.
    int frames = 0;
    if (req.HasQuery("frames")) {
      try {
        frames = std::stoi(req.Query("frames"));
      } catch (const std::exception&) {
        return HttpResponse::Text(400, "frames must be a number.\n");
      }
    }
    int frameMs = sim.options.frameMs;
    HttpResponse r = HttpResponse::Text(200, "");
    // The counts are captured by value because these locals end with the handler, while sim is
    // held by reference and must outlive the stream.
    r.stream = [frames, frameMs, &sim](const std::function<bool(const std::string&)>& write) {
      // A count of zero or less means no limit. The stop flag is read once per frame, so shutdown
      // may wait for one frame's pause.
      for (int i = 0; (frames <= 0 || i < frames) && !sim.stopping; ++i) {
        if (!write(AnimationFrame(i))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(frameMs));
      }
      return true;
    };
    return r;
  });
}

}  // namespace tolva::sim
