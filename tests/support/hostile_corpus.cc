/*
 * Builds image files as byte strings in memory for tests: good images in many layouts, headers
 * that declare huge sizes, very thin images and damaged copies. Most good cases start from one
 * clean grey image, loaded once and passed as a borrowed Pix to Leptonica, to libjpeg or to the
 * small PNG writer here. The size cases come from writers that put chosen numbers into a header
 * with little data behind it, or that patch the size fields of a small real file. An image that
 * cannot be made or encoded throws std::runtime_error. Random bytes, cuts and flips come from
 * seeded generators, so the same arguments give the same files.
 */
#include "tests/support/hostile_corpus.h"

#include <jpeglib.h>
#include <leptonica/allheaders.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "recognition/image/limits.h"

namespace brindlow {
namespace test {

namespace {

// pixDestroy wants the address of the pointer, to set it to null. Here that is the by-value
// parameter, which is enough because unique_ptr drops its own copy.
struct PixFree {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using Image = std::unique_ptr<Pix, PixFree>;

// Takes ownership of a Pix fresh from Leptonica, which reports failure as null. Wrapping the
// creating call directly means that later code never meets a null image, and `what` names the step
// in the exception.
Image check(Pix* pix, const char* what) {
  if (!pix) throw std::runtime_error(std::string("corpus: cannot make ") + what);
  return Image(pix);
}

// The integers are written byte by byte, so the result does not depend on the byte order of the
// machine. The 16-bit forms keep only the low 16 bits: be16(0x0112) gives the bytes 01 12.
std::string be16(uint32_t v) { return {char(v >> 8), char(v)}; }
std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
// Little-endian counterparts, for TIFF, BMP and WebP. A negative argument arrives modulo 2^32,
// which is its two's complement form: le32(-100000) gives 60 79 fe ff.
std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }
std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A file that cannot be opened yields an empty string, not an exception, so a caller that must
// tell the two apart has to check for success itself.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Leptonica's encoder for `format`, into memory.
std::string encode(Pix* pix, int format) {
  // Leptonica allocates the buffer. It is copied into the string by explicit size, since image
  // bytes contain zeros, and then goes back through lept_free.
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMem(&data, &size, pix, format) != 0 || !data) {
    throw std::runtime_error("corpus: cannot encode format " + std::to_string(format));
  }
  std::string bytes(reinterpret_cast<char*>(data), size);
  lept_free(data);
  return bytes;
}

// Separate from encode() because the progressive switch has to be passed here. A progressive file
// holds several scans, which is what repeatLastScan() builds on. The quality is 90.
std::string encodeJpeg(Pix* pix, int progressive) {
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMemJpeg(&data, &size, pix, 90, progressive) != 0 || !data) {
    throw std::runtime_error("corpus: cannot encode jpeg");
  }
  std::string bytes(reinterpret_cast<char*>(data), size);
  lept_free(data);
  return bytes;
}

// The writers below take the value of pixGetPixel as a grey level from 0 to 255. With a colormap
// it would be an index, and at another depth it would have another range, so other images are
// refused here.
Image loadClean(const std::string& path) {
  Image pix = check(pixRead(path.c_str()), "the clean image");
  if (pixGetDepth(pix.get()) != 8 || pixGetColormap(pix.get())) {
    throw std::runtime_error("corpus: the clean image must be 8-bit grey");
  }
  return pix;
}

// --- a small PNG writer, for layouts Leptonica does not write ---

std::string pngChunk(const char* type, const std::string& data) {
  // The checksum covers the type and the data but not the length, and the length counts the data
  // alone. IEND therefore has length 0 and a checksum over its four type bytes. `type` must have
  // at least four characters.
  std::string body = std::string(type, 4) + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
  return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
}

std::string deflate(const std::string& raw) {
  // compressBound gives the worst case, so the buffer cannot be too small. compress2 then
  // overwrites `size` with the length really used, and the string is cut to it.
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK) {
    throw std::runtime_error("corpus: deflate failed");
  }
  out.resize(size);
  return out;
}

// The array has a ninth byte, the terminating zero, so its users pass the length 8 explicitly.
const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// The data is 13 bytes: two 4-byte sizes, bit depth, colour type, and three zeros for the
// compression method, the filter method and no interlacing.
std::string ihdr(uint32_t w, uint32_t h, int bitDepth, int colorType) {
  return pngChunk("IHDR", be32(w) + be32(h) + char(bitDepth) + char(colorType) +
                              std::string(3, '\0'));
}

// `rows` holds the scanlines, each already led by its filter byte.
std::string pngFile(uint32_t w, uint32_t h, int bitDepth, int colorType, const std::string& rows) {
  // Nothing here compares `rows` with the declared size and layout. That is left to the caller,
  // and headerOnlyPng in sizeCases() uses the same pieces to declare far more than it stores.
  return std::string(kPngSignature, 8) + ihdr(w, h, bitDepth, colorType) +
         pngChunk("IDAT", deflate(rows)) + pngChunk("IEND", "");
}

// Scanlines of the grey image, each sample made by `sample` from the grey
// value (0 to 255) as `bytesPerPixel` bytes.
template <typename Sample>
std::string greyRows(Pix* pix, Sample sample) {
  std::string rows;
  const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix);
  for (l_int32 y = 0; y < h; ++y) {
    // Filter byte 0 means that the samples of the row are stored as they are, so no writer here
    // has to compute differences between pixels.
    rows += '\0';
    for (l_int32 x = 0; x < w; ++x) {
      l_uint32 v = 0;
      pixGetPixel(pix, x, y, &v);
      rows += sample(static_cast<uint8_t>(v));
    }
  }
  return rows;
}

// Paper at 255 gets opacity 0 and full ink at 0 gets opacity 255. Each grey sample is 0, so a
// reader that drops the alpha channel sees a black page without text.
std::string greyAlphaPng(Pix* pix) {
  // Black ink whose opacity is the darkness of the clean image.
  return pngFile(pixGetWidth(pix), pixGetHeight(pix), 8, 4,
                 greyRows(pix, [](uint8_t g) { return std::string{'\0', char(255 - g)}; }));
}

// Multiplying by 257 repeats the byte and maps the full range onto the full range: 128 becomes
// 0x8080 and 255 becomes 65535.
std::string grey16Png(Pix* pix) {
  return pngFile(pixGetWidth(pix), pixGetHeight(pix), 16, 0,
                 greyRows(pix, [](uint8_t g) { return be16(g * 257u); }));
}

// Eight bytes per pixel: the widened grey three times, then an alpha of 65535, fully opaque.
std::string rgba16Png(Pix* pix) {
  return pngFile(pixGetWidth(pix), pixGetHeight(pix), 16, 6, greyRows(pix, [](uint8_t g) {
                   return be16(g * 257u) + be16(g * 257u) + be16(g * 257u) + be16(65535);
                 }));
}

std::string grey4Png(Pix* pix) {
  const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix);
  std::string rows;
  for (l_int32 y = 0; y < h; ++y) {
    rows += '\0';
    for (l_int32 x = 0; x < w; x += 2) {
      // `b` starts at 255 so that an odd width pads the last half byte with white.
      l_uint32 a = 0, b = 255;
      pixGetPixel(pix, x, y, &a);
      if (x + 1 < w) pixGetPixel(pix, x + 1, y, &b);
      // The left pixel goes into the high half of the byte, as PNG packs samples. Greys 200 and 60
      // (0xc8 and 0x3c) become 0xc3.
      rows += char((a >> 4) << 4 | (b >> 4));
    }
  }
  return pngFile(w, h, 4, 0, rows);
}

// A grey image `w` x `h` of one value, 8 bits per pixel.
std::string flatPng(uint32_t w, uint32_t h, uint8_t value) {
  std::string rows;
  // The product is taken in size_t. For 8192 x 8192 it is 8193 * 8192 = 67,117,056 bytes, the
  // extra one in each row being the filter byte.
  rows.reserve(static_cast<size_t>(w + 1) * h);
  for (uint32_t y = 0; y < h; ++y) {
    rows += '\0';
    rows.append(w, char(value));
  }
  return pngFile(w, h, 8, 0, rows);
}

// An animated PNG: the default image is the clean one, the second frame is
// blank, so reading the wrong frame shows.
std::string apng(Pix* pix) {
  const uint32_t w = pixGetWidth(pix), h = pixGetHeight(pix);
  // fcTL and fdAT chunks share one running sequence number, hence 0 and 1 here and 2 in the fdAT
  // below. The 1 and 2 after the offsets are the delay, half a second.
  auto fctl = [&](uint32_t seq) {
    return pngChunk("fcTL", be32(seq) + be32(w) + be32(h) + be32(0) + be32(0) + be16(1) +
                                be16(2) + char(0) + char(0));
  };
  std::string first = deflate(greyRows(pix, [](uint8_t g) { return std::string(1, char(g)); }));
  std::string blankRows;
  for (uint32_t y = 0; y < h; ++y) blankRows += '\0' + std::string(w, char(255));
  // The fcTL ahead of IDAT makes the default image the first frame too. The second frame lies in
  // fdAT, which is the same compressed data led by its sequence number; a reader that ignores
  // animation skips that chunk.
  return std::string(kPngSignature, 8) + ihdr(w, h, 8, 0) +
         pngChunk("acTL", be32(2) + be32(0)) + fctl(0) + pngChunk("IDAT", first) + fctl(1) +
         pngChunk("fdAT", be32(2) + deflate(blankRows)) + pngChunk("IEND", "");
}

// --- JPEG variants ---

// An APP1 Exif segment saying "rotate 90 degrees clockwise", right after SOI.
std::string withExifOrientation(const std::string& jpeg, uint16_t orientation) {
  // Big-endian TIFF header, then a directory at offset 8 with one entry: tag 0x0112, type 3 (16
  // bits), count 1. A short value sits at the front of its four-byte field, so two zero bytes
  // follow it. The last zero says there is no further directory.
  std::string tiff = std::string("MM\0\x2a", 4) + be32(8) + be16(1) + be16(0x0112) + be16(3) +
                     be32(1) + be16(orientation) + be16(0) + be32(0);
  std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The segment length counts its own two bytes but not the marker: a payload of 6 + 26 = 32 bytes
  // is declared as 34.
  std::string app1 = std::string("\xff\xe1", 2) + be16(static_cast<uint32_t>(payload.size() + 2)) +
                     payload;
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

// A CMYK JPEG as print software writes them (Adobe marker, inverted ink).
std::string cmykJpeg(Pix* pix) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard handler ends the process on a fatal error, so no return value is checked below.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = pixGetWidth(pix);
  cinfo.image_height = pixGetHeight(pix);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  // The defaults depend on in_color_space, so that must be set first. They also reset the quality,
  // so jpeg_set_quality has to come after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(cinfo.image_width * 4);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the source
  // row.
  while (cinfo.next_scanline < cinfo.image_height) {
    for (JDIMENSION x = 0; x < cinfo.image_width; ++x) {
      l_uint32 g = 0;
      pixGetPixel(pix, x, cinfo.next_scanline, &g);
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 255;  // no colour ink
      row[x * 4 + 3] = static_cast<JSAMPLE>(g);                 // black ink, inverted
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The size and the buffer pointer are final only after jpeg_finish_compress. The buffer comes
  // from malloc and is not freed by jpeg_destroy_compress, so it is copied and freed here.
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// The JPEG with the size in its frame header replaced.
std::string jpegDeclaring(const std::string& jpeg, uint16_t w, uint16_t h) {
  std::string out = jpeg;
  // Starts behind the two-byte SOI and takes the first ff c0 (baseline) or ff c2 (progressive)
  // pair, so no earlier segment may contain those bytes. From the marker on come two bytes of
  // length and one of precision, which puts the height at offset 5 and the width at 7, height
  // first.
  for (size_t i = 2; i + 9 < out.size(); ++i) {
    const unsigned char m = out[i + 1];
    if (static_cast<unsigned char>(out[i]) == 0xff && (m == 0xc0 || m == 0xc2)) {
      out.replace(i + 5, 4, be16(h) + be16(w));
      return out;
    }
  }
  throw std::runtime_error("corpus: no frame header");
}

// The JPEG with its last scan repeated `times` more times before the end:
// each repeat is one more pass over the image for the decoder.
std::string repeatLastScan(const std::string& jpeg, int times) {
  size_t at = 2, lastScan = 0, lastEnd = 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(jpeg[i]); };
  while (at + 4 <= jpeg.size() && byte(at) == 0xff && byte(at + 1) != 0xd9) {
    const size_t start = at;
    // A segment's length includes its two length bytes, so adding 2 for the marker lands on the
    // next marker.
    at += 2 + (byte(at + 2) << 8 | byte(at + 3));
    if (byte(start + 1) == 0xda) {
      // Compressed data follows a scan header without a length, so its end has to be searched for.
      // ff 00 is a data byte and ff d0 to ff d7 are restart markers inside the scan; another ff
      // pair ends it.
      while (at + 1 < jpeg.size() &&
             !(byte(at) == 0xff && byte(at + 1) != 0 && (byte(at + 1) < 0xd0 || byte(at + 1) > 0xd7))) {
        ++at;
      }
      lastScan = start;
      lastEnd = at;
    }
  }
  if (lastEnd == 0) throw std::runtime_error("corpus: no scan");
  // The copy runs from the scan header to the end of its data. Tables defined ahead of the scan
  // are not repeated, as they stay in force for the copies.
  std::string scan = jpeg.substr(lastScan, lastEnd - lastScan);
  std::string out = jpeg.substr(0, lastEnd);
  for (int i = 0; i < times; ++i) out += scan;
  return out + jpeg.substr(lastEnd);
}

// --- other formats ---

std::string multipageTiff(Pix* first, Pix* second) {
  // Goes through a real file because the second page is appended with mode "a", which needs a
  // path. mkstemp is used for the unique name, and its descriptor is closed at once.
  char path[] = "/tmp/brindlow-corpus-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("corpus: mkstemp");
  close(fd);
  bool ok = pixWriteTiff(path, first, IFF_TIFF_ZIP, "w") == 0 &&
            pixWriteTiff(path, second, IFF_TIFF_ZIP, "a") == 0;
  std::string bytes = ok ? readFile(path) : "";
  // The bytes are read before this and the exception is thrown after it, so the temporary file is
  // removed on failure too.
  unlink(path);
  if (!ok) throw std::runtime_error("corpus: multipage tiff");
  return bytes;
}

// Header-only files, each declaring a `w` x `h` image with a few bytes of
// data after the header.
std::string gifDeclaring(uint16_t screenW, uint16_t screenH, uint16_t w, uint16_t h) {
  std::string gif = "GIF89a" + le16(screenW) + le16(screenH) + "\xf0\x00\x00";
  gif += std::string("\x00\x00\x00\xff\xff\xff", 6);  // two colours
  gif += "\x2c" + le16(0) + le16(0) + le16(w) + le16(h) + '\0';
  gif += std::string("\x02\x01\x2c\x00\x3b", 5);  // clear, end of data, trailer
  return gif;
}

std::string tiffDeclaring(uint32_t w, uint32_t h) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const Entry entries[] = {{256, 4, w},  {257, 4, h},   {258, 3, 8},  {259, 3, 1},
                           {262, 3, 1},  {273, 4, 134}, {277, 3, 1},  {278, 4, h},
                           {279, 4, 64}};
  // The entries are in ascending tag order, as TIFF requires. Rows per strip equals the height, so
  // the whole image is one strip and each entry has count 1.
  std::string tiff = std::string("II*\0", 4) + le32(8) + le16(std::size(entries));
  for (const Entry& e : entries) {
    tiff += le16(e.tag) + le16(e.type) + le32(1);
    // A 16-bit value fills the first half of the four-byte field and is padded with zeros; a
    // 32-bit value fills it all.
    tiff += e.type == 3 ? le16(e.value) + le16(0) : le32(e.value);
  }
  tiff += le32(0);
  tiff += std::string(64, '\x80');
  return tiff;
}

// A negative height is BMP's way of saying that the rows run from the top down. The pixel data
// starts at 14 + 40 = 54, behind the two headers.
std::string bmpDeclaring(int32_t w, int32_t h) {
  std::string info = le32(40) + le32(w) + le32(h) + le16(1) + le16(24) + le32(0) + le32(0) +
                     le32(2835) + le32(2835) + le32(0) + le32(0);
  std::string pixels(64, '\x80');
  return "BM" + le32(14 + 40 + 64) + le32(0) + le32(54) + info + pixels;
}

// Both sides must be from 1 to 16384, or the width spills into the bits of the height. For 16384 x
// 16384 each field is 16383 and `bits` is 0x0fffffff, with the top four bits, alpha flag and
// version, left 0.
std::string webpDeclaring(uint32_t w, uint32_t h) {
  // Lossless: signature byte, then 14 bits width - 1, 14 bits height - 1.
  const uint32_t bits = (w - 1) | (h - 1) << 14;
  std::string vp8l = "\x2f" + le32(bits) + std::string(16, '\0');
  std::string body = "WEBP" + std::string("VP8L") + le32(static_cast<uint32_t>(vp8l.size())) + vp8l;
  return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

std::string pnmDeclaring(uint32_t w, uint32_t h) {
  return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string(64, 'x');
}

// Leptonica's own serialised format with its size fields replaced.
std::string spixDeclaring(uint32_t w, uint32_t h) {
  // A real 4 x 4 image supplies the other fields. Only the eight size bytes change, so the depth,
  // the words per line and the data still describe the small image.
  Image pix = check(pixCreate(4, 4, 8), "a small pix");
  std::string spix = encode(pix.get(), IFF_SPIX);
  // "spix", then width, height, depth and words per line, little-endian.
  spix.replace(4, 8, le32(w) + le32(h));
  return spix;
}

}  // namespace

// Encoded afresh from the pixels, not copied from the file. The temporary owner lives until the
// end of the full expression, so the bare pointer stays valid during encode().
std::string cleanPng(const std::string& cleanPath) {
  return encode(loadClean(cleanPath).get(), IFF_PNG);
}

std::string cleanJpeg(const std::string& cleanPath) {
  return encodeJpeg(loadClean(cleanPath).get(), 0);
}

std::vector<CorpusFile> formatCases(const std::string& cleanPath, const char* cleanText) {
  Image grey = loadClean(cleanPath);
  Pix* g = grey.get();
  const l_int32 w = pixGetWidth(g), h = pixGetHeight(g);
  Image rgb = check(pixConvert8To32(g), "rgb");
  Image binary = check(pixThresholdToBinary(g, 128), "binary");
  Image palette = check(pixConvertGrayToColormap(g), "palette");
  // pixCreate clears the pixels to 0, which is black at 8 bits, so white has to be set.
  Image blank = check(pixCreate(w, h, 8), "blank");
  pixSetAllArbitrary(blank.get(), 255);

  // The clean image tiled along one row, up to `width` pixels.
  auto tiled = [&](l_int32 width) {
    Image row = check(pixCreate(width, h, 8), "row");
    pixSetAllArbitrary(row.get(), 255);
    // Only whole copies are placed and the rest stays white. With a clean image 300 wide and a
    // width of 1000, copies start at 0, 300 and 600, and the last 100 columns are blank.
    for (l_int32 x = 0; x + w <= width; x += w) pixRasterop(row.get(), x, 0, w, h, PIX_SRC, g, 0, 0);
    return encode(row.get(), IFF_PNG);
  };

  std::string jpeg = encodeJpeg(g, 0);
  std::mt19937 random(5);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());

  const char* t = cleanText;
  // widest.png and too_wide.png are one column apart, 32767 and 32768. The scan bomb adds 100 more
  // repeats than kMaxJpegScans, so it exceeds that count however many scans the encoder wrote.
  return {
      // Other formats under an image name: the content decides.
      {"gif.png", encode(g, IFF_GIF), t},
      {"tiff.png", encode(g, IFF_TIFF_ZIP), t},
      {"tiff_g4.png", encode(binary.get(), IFF_TIFF_G4), t},
      {"webp.png", encode(rgb.get(), IFF_WEBP), t},
      {"bmp.png", encode(g, IFF_BMP), t},
      {"pnm.png", encode(g, IFF_PNM), t},
      {"jp2.png", encode(g, IFF_JP2), nullptr},
      {"spix.png", encode(g, IFF_SPIX), t},
      {"jpeg.png", jpeg, t},
      {"png.jpg", encode(g, IFF_PNG), t},
      // Only the first image of a file is read.
      {"apng.png", apng(g), t},
      {"multipage.png", multipageTiff(g, blank.get()), t},
      // Colour layouts.
      {"grey16.png", grey16Png(g), t},
      {"rgba16.png", rgba16Png(g), t},
      {"grey4.png", grey4Png(g), t},
      {"binary.png", encode(binary.get(), IFF_PNG), t},
      {"palette.png", encode(palette.get(), IFF_PNG), t},
      {"grey_alpha.png", greyAlphaPng(g), t},
      {"rgb.png", encode(rgb.get(), IFF_PNG), t},
      {"rgb.jpg", encodeJpeg(rgb.get(), 0), t},
      {"progressive.jpg", encodeJpeg(g, 1), t},
      {"cmyk.jpg", cmykJpeg(g), nullptr},
      {"scan_bomb.jpg", repeatLastScan(encodeJpeg(g, 1), kMaxJpegScans + 100), ""},
      // Read as stored: turning it would make the text unreadable.
      {"exif_rotated.jpg", withExifOrientation(jpeg, 6), t},
      // Tiny and very long images.
      {"1x1.png", flatPng(1, 1, 0), ""},
      {"1x5000.png", flatPng(1, 5000, 0), ""},
      {"5000x1.png", flatPng(5000, 1, 0), ""},
      {"3x3.png", flatPng(3, 3, 0), nullptr},
      {"widest.png", tiled(32767), nullptr},
      {"too_wide.png", tiled(32768), ""},
      {"tallest.png", flatPng(2, 32767, 255), ""},
      // No image at all.
      {"empty.png", "", ""},
      {"empty.jpg", "", ""},
      {"x.png", "this is a text file, not an image\n", ""},
      {"signature.png", std::string(kPngSignature, 8), ""},
      {"jpeg_start.jpg", "\xff\xd8\xff", ""},
      {"zeros.png", std::string(4096, '\0'), ""},
      {"noise.jpg", noise, ""},
  };
}

// records_test.cc picks out at_budget.png and four of the BMP and GIF cases by name, so a rename
// here has to be made there as well.
std::vector<CorpusFile> sizeCases() {
  // One row of 16 white samples behind its filter byte is all the data the header-only PNGs carry,
  // whatever size they declare. Their checksums are right, so the size is not hidden behind a
  // broken chunk.
  std::string row = std::string(1, '\0') + std::string(16, '\xff');
  auto headerOnlyPng = [&](uint32_t w, uint32_t h) {
    return std::string(kPngSignature, 8) + ihdr(w, h, 8, 0) + pngChunk("IDAT", deflate(row)) +
           pngChunk("IEND", "");
  };
  Image small = check(pixCreate(16, 16, 8), "small");
  std::string jpeg = encodeJpeg(small.get(), 0);
  // A real GIF one column over the budget: the decoder would unpack it all.
  Image wide = check(pixCreate(8193, 8192, 1), "wide");
  std::string gifOver = encode(wide.get(), IFF_GIF);
  // A small first frame, then a huge one before the trailer.
  std::string smallGif = encode(small.get(), IFF_GIF);
  std::string gifLater = smallGif.substr(0, smallGif.size() - 1) +
                         gifDeclaring(16, 16, 65535, 65535).substr(13 + 6);
  // The budget cases are one column apart: 8193 x 8192 is 67,117,056 pixels, while 8192 x 8192 is
  // 67,108,864. The side cases have few pixels, 32768 x 16 being 524,288, so only the length of a
  // side can rule them out.
  return {
      {"bomb.png", headerOnlyPng(100000, 100000), ""},
      {"bomb_budget.png", headerOnlyPng(8193, 8192), ""},
      {"bomb_side.png", headerOnlyPng(32768, 16), ""},
      {"bomb_max.png", headerOnlyPng(0x7fffffff, 0x7fffffff), ""},
      {"bomb.jpg", jpegDeclaring(jpeg, 65000, 65000), ""},
      {"bomb_budget.jpg", jpegDeclaring(jpeg, 8193, 8192), ""},
      {"bomb_side.jpg", jpegDeclaring(jpeg, 40000, 8), ""},
      {"bomb_gif.png", gifDeclaring(65535, 65535, 65535, 65535), ""},
      {"bomb_gif_frame.png", gifDeclaring(16, 16, 65535, 65535), ""},
      {"bomb_gif_budget.png", gifOver, ""},
      {"bomb_gif_later_frame.png", gifLater, ""},
      {"bomb_tiff.png", tiffDeclaring(100000, 100000), ""},
      {"bomb_bmp.png", bmpDeclaring(100000, 100000), ""},
      {"bomb_bmp_negative.png", bmpDeclaring(100000, -100000), ""},
      {"bomb_webp.png", webpDeclaring(16384, 16384), ""},
      {"bomb_pnm.png", pnmDeclaring(100000, 100000), ""},
      {"bomb_spix.png", spixDeclaring(100000, 100000), ""},
      // Exactly at the budget: decoded and read (a blank page).
      {"at_budget.png", flatPng(8192, 8192, 255), ""},
  };
}

// Extreme proportions with few pixels: 7 x 32767 is only 229,369, far below the area of an
// ordinary page. The flat ones have nothing to find, while the banded ones have marks down their
// whole height.
std::vector<CorpusFile> thinTallCases() {
  // Dark bands 8 rows high every 16 rows, on white.
  auto banded = [](uint32_t w, uint32_t h) {
    std::string rows;
    rows.reserve(static_cast<size_t>(w + 1) * h);
    for (uint32_t y = 0; y < h; ++y) {
      rows += '\0';
      rows.append(w, char(y % 16 < 8 ? 20 : 235));
    }
    return pngFile(w, h, 8, 0, rows);
  };
  return {
      {"thin_1x20000.png", flatPng(1, 20000, 255), ""},
      {"thin_7x20000.png", flatPng(7, 20000, 255), ""},
      {"thin_7x32767.png", flatPng(7, 32767, 0), ""},
      {"thin_13x20000.png", banded(13, 20000), nullptr},
      {"thin_7x32767_bands.png", banded(7, 32767), nullptr},
      {"thin_20x20000_bands.png", banded(20, 20000), nullptr},
  };
}

std::vector<std::string> truncatedCopies(const std::string& bytes, int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string> copies;
  for (int i = 0; i < count; ++i) {
    // The first copy is always empty. The others are from 0 to size - 1 bytes long, so none is the
    // whole file. `bytes` must not be empty when more than one copy is asked for, because its size
    // is the divisor.
    size_t length = i == 0 ? 0 : random() % bytes.size();
    copies.push_back(bytes.substr(0, length));
  }
  return copies;
}

std::vector<std::string> bitFlippedCopies(const std::string& bytes, int count, uint32_t seed) {
  // One generator serves all copies, so an added or removed draw changes every copy after it for a
  // given seed.
  std::mt19937 random(seed);
  std::vector<std::string> copies;
  for (int i = 0; i < count; ++i) {
    std::string copy = bytes;
    const int flips = 1 + static_cast<int>(random() % 8);
    // Half the copies are hit in the first 64 bytes, where the sizes live.
    const size_t span = i % 2 == 0 ? std::min<size_t>(64, copy.size()) : copy.size();
    for (int f = 0; f < flips; ++f) {
      size_t at = random() % span;
      // Flips one bit: 0x89 with bit 3 flipped becomes 0x81. Two flips may hit the same bit and
      // cancel out, so 1 to 8 is the number of tries, not of changed bits.
      copy[at] = static_cast<char>(copy[at] ^ (1 << (random() % 8)));
    }
    copies.push_back(std::move(copy));
  }
  return copies;
}

// Unlike loadClean(), this accepts other depths and colormaps and converts them to grey.
std::string tiledTextPng(const std::string& cleanPath, uint32_t width, uint32_t height) {
  Pix* clean = pixRead(cleanPath.c_str());
  Pix* grey = clean ? pixConvertTo8(clean, 0) : nullptr;
  // Done before the check, as pixDestroy accepts a pointer that is already null.
  pixDestroy(&clean);
  if (!grey) throw std::runtime_error("cannot read " + cleanPath);
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  Pix* page = pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 8);
  for (l_int32 y = 0; y < static_cast<l_int32>(height); y += h) {
    for (l_int32 x = 0; x < static_cast<l_int32>(width); x += w) {
      // The tiles cover the page, so it needs no white fill first, and Leptonica clips those that
      // cross the right or bottom edge. Tiles 300 wide on a page of 4000 start at 0 to 3900, and
      // the last shows 100 columns.
      pixRasterop(page, x, y, w, h, PIX_SRC, grey, 0, 0);
    }
  }
  pixDestroy(&grey);
  l_uint8* data = nullptr;
  size_t size = 0;
  // A page that could not be created is caught here, after the copying, together with a failed
  // encoding. The page is freed before the exception in both cases.
  const bool written = page && pixWriteMemPng(&data, &size, page, 0) == 0;
  pixDestroy(&page);
  if (!written) throw std::runtime_error("cannot encode the tiled page");
  std::string png(reinterpret_cast<const char*>(data), size);
  lept_free(data);
  return png;
}

}  // namespace test
}  // namespace brindlow
