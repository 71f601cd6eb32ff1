// Picture headers and completeness, read without decoding (see picture_header.h).
#include "terrain/picture_header.h"

#include <zlib.h>

#include <cstring>

namespace {

// The big-endian pair serves PNG and JPEG, the little-endian pair BMP. None of them checks bounds,
// so a caller compares its offset with the size first.
uint32_t be32(const uint8_t* b) { return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]; }
uint32_t be16(const uint8_t* b) { return (uint32_t)b[0] << 8 | b[1]; }
uint32_t le32(const uint8_t* b) { return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24; }
uint32_t le16(const uint8_t* b) { return (uint32_t)b[0] | (uint32_t)b[1] << 8; }

// zlib's CRC-32 (PNG's own), many bytes a step: 9 ms for 61 MB here, where
// a byte at a time took 120 ms.
uint32_t chunkCrc(const uint8_t* data, size_t size) { return (uint32_t)crc32_z(0L, data, size); }

// The one place that sets a size. Zero or anything beyond int32_t is refused with width and height
// left at 0; nothing is returned, so callers test h->sized afterwards. h->format must already be
// set, as it begins the message.
void sized(PictureHeader* h, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    h->problem = std::string(h->format) + " header gives no usable size";
    return;
  }
  h->width = (int32_t)width;
  h->height = (int32_t)height;
  h->sized = true;
}

void readPng(const uint8_t* d, size_t size, PictureHeader* h) {
  // Signature, then IHDR: length 13, "IHDR", width, height, ...
  if (size < 8 + 8 + 13 + 4 || be32(d + 8) != 13 || memcmp(d + 12, "IHDR", 4) != 0) {
    h->problem = "PNG without its IHDR header";
    return;
  }
  sized(h, be32(d + 16), be32(d + 20));
  if (!h->sized) return;
  // Starts at 8, just past the signature, so IHDR has its CRC checked too. Each step adds at most
  // size - at, so at never passes size and the subtraction cannot wrap.
  for (size_t at = 8;;) {
    if (size - at < 12) {
      h->problem = "PNG ends before its IEND chunk";
      return;
    }
    uint32_t length = be32(d + at);
    // 12 is a chunk's length, type and CRC fields. The check above makes the subtraction valid,
    // and comparing this way avoids adding an unchecked length to an offset.
    if (length > 0x7FFFFFFF || length > size - at - 12) {
      h->problem = "PNG ends inside a chunk (no IEND)";
      return;
    }
    const uint8_t* type = d + at + 4;
    // The CRC covers type and data but not the length field, hence 4 + length bytes from type,
    // with the stored value right behind them.
    if (chunkCrc(type, 4 + length) != be32(type + 4 + length)) {
      h->problem = "PNG chunk " + std::string((const char*)type, 4) + " has a bad CRC";
      return;
    }
    if (!memcmp(type, "IEND", 4)) break;
    at += 12 + length;
  }
  h->whole = true;
}

// C4, C8 and CC lie in the frame header range but are not frame headers (C4 holds Huffman tables).
bool isSof(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Hops from marker to marker, starting after the two SOI bytes that pictureFormat has matched.
// Only EOI leaves the loop without a problem; a file cut off after its frame header stays sized
// but not whole.
void readJpeg(const uint8_t* d, size_t size, PictureHeader* h) {
  bool scan = false;
  size_t at = 2;
  while (true) {
    if (at >= size || d[at] != 0xFF) {
      h->problem = at >= size ? "JPEG ends early (no EOI marker)" : "JPEG with a damaged marker";
      return;
    }
    while (at < size && d[at] == 0xFF) at++;  // fill bytes
    if (at >= size) {
      h->problem = "JPEG ends early (no EOI marker)";
      return;
    }
    uint8_t m = d[at++];
    if (m == 0xD9) break;
    // Restart markers and 01 carry no length field, so nothing is skipped after them.
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;
    if (m == 0xD8 || m == 0x00) {
      h->problem = "JPEG with a damaged marker";
      return;
    }
    // A segment's length counts its own two bytes, so less than 2 is impossible.
    if (size - at < 2 || be16(d + at) < 2 || be16(d + at) > size - at) {
      h->problem = "JPEG ends early (inside a segment)";
      return;
    }
    uint32_t length = be16(d + at);
    if (isSof(m) && !h->sized) {
      // Length (2), precision (1), height (2), width (2) and component count (1) make 8. Height
      // comes before width, hence offsets 3 and 5.
      if (length < 8) {
        h->problem = "JPEG with a damaged frame header";
        return;
      }
      sized(h, be16(d + at + 5), be16(d + at + 3));
      if (!h->sized) return;
    }
    at += length;
    if (m == 0xDA) {
      if (!h->sized) {
        h->problem = "JPEG scan before its frame header";
        return;
      }
      scan = true;
      // Entropy-coded data runs to the next marker that is not a stuffed
      // zero or a restart.
      while (at < size) {
        // FF 00 is a data byte FF, so both bytes are passed over. In 12 FF 00 34 FF D9 the loop
        // stops at the last FF and the outer loop finds EOI. Further scans of a progressive
        // picture go the same way.
        if (d[at] != 0xFF) {
          at++;
        } else if (at + 1 < size && (d[at + 1] == 0x00 || (d[at + 1] >= 0xD0 && d[at + 1] <= 0xD7))) {
          at += 2;
        } else {
          break;
        }
      }
    }
  }
  if (!h->sized) {
    h->problem = "JPEG without a frame header";
    return;
  }
  if (!scan) {
    h->problem = "JPEG without image data";
    return;
  }
  h->whole = true;
}

// A 14-byte file header comes first, then an info header that begins with its own size; 26 is 14
// plus the smallest one, 12.
void readBmp(const uint8_t* d, size_t size, PictureHeader* h) {
  if (size < 26) {
    h->problem = "BMP ends inside its header";
    return;
  }
  uint32_t dib = le32(d + 14);
  uint32_t width, height, bits, compression = 0;
  int64_t signedHeight;
  if (dib == 12) {
    width = le16(d + 18);
    signedHeight = (int16_t)le16(d + 20);
    bits = le16(d + 24);
  } else if (dib >= 40 && dib <= 124) {
    if (size < 14 + (size_t)dib) {
      h->problem = "BMP ends inside its header";
      return;
    }
    width = le32(d + 18);
    signedHeight = (int32_t)le32(d + 22);
    bits = le16(d + 28);
    compression = le32(d + 30);
  } else {
    h->problem = "BMP with an unknown header (" + std::to_string(dib) + " bytes)";
    return;
  }
  // A negative height stores the rows top down.
  height = (uint32_t)(signedHeight < 0 ? -signedHeight : signedHeight);
  // signedHeight is 64 bits wide so that negating -2^31 is defined; the resulting 2^31 is refused
  // here, as is a width with its top bit set.
  if ((int32_t)width <= 0 || height == 0 || height > 0x7FFFFFFF) {
    h->problem = "BMP header gives no usable size";
    return;
  }
  sized(h, width, height);
  if (!h->sized) return;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    h->problem = "BMP of " + std::to_string(bits) + " bits per pixel";
    return;
  }
  // Run-length encoded pixels have no length known in advance: refused.
  if (compression != 0 && compression != 3 && compression != 6) {
    h->problem = "BMP with compression " + std::to_string(compression);
    return;
  }
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4 = 12 bytes.
  // Even the largest accepted width, height and depth plus the offset fit in 64 bits.
  uint64_t row = ((uint64_t)width * bits + 31) / 32 * 4;
  uint64_t need = (uint64_t)le32(d + 10) + row * height;
  if (need > size) {
    h->problem = "BMP shorter than its pixel array (" + std::to_string(size) + " of " + std::to_string(need) +
                 " bytes)";
    return;
  }
  h->whole = true;
}

}  // namespace

// The first match wins, so the formats known only by plausible field values come last. Magic
// lengths are passed explicitly because some contain zero bytes. Null or too short data matches
// nothing and gives "unknown".
const char* pictureFormat(const uint8_t* b, size_t length) {
  auto starts = [&](const char* magic, size_t n, size_t at = 0) {
    return b && length >= at + n && memcmp(b + at, magic, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "PNG";
  if (starts("\xFF\xD8\xFF", 3)) return "JPEG";
  if (starts("BM", 2)) return "BMP";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "GIF";
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return "TIFF";
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "WEBP";
  if (starts("qoif", 4)) return "QOI";
  if (b && length >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return "PNM";
  if (starts("/* XPM */", 9)) return "XPM";
  if (starts("\0\0\1\0", 4)) return "ICO";
  // A TGA without ID or colour map starts like a cursor file; a cursor file
  // names at least one image in its next two bytes.
  if (starts("\0\0\2\0", 4)) return length >= 6 && (b[4] | b[5]) != 0 ? "CUR" : "TGA";
  if (b && length >= 128 && b[0] == 0x0A && b[1] <= 5 && b[2] == 1) return "PCX";
  // TGA has no signature: this accepts a known image type, a full 18-byte header and a depth of 1
  // to 32 bits.
  if (b && length >= 3 && b[1] <= 1 && (b[2] == 1 || b[2] == 2 || b[2] == 3 || b[2] == 9 || b[2] == 10 ||
                                        b[2] == 11) &&
      length >= 18 && b[16] && (b[16] <= 32))
    return "TGA";
  return "unknown";
}

// The format test also guards the readers: none is called with null data, and readJpeg can count
// on at least three bytes. A result that is not whole carries a problem.
PictureHeader readPictureHeader(const uint8_t* data, size_t size) {
  PictureHeader h;
  h.format = pictureFormat(data, size);
  if (!strcmp(h.format, "PNG")) {
    readPng(data, size, &h);
  } else if (!strcmp(h.format, "JPEG")) {
    readJpeg(data, size, &h);
  } else if (!strcmp(h.format, "BMP")) {
    readBmp(data, size, &h);
  } else if (!strcmp(h.format, "unknown")) {
    h.problem = "not a picture (no PNG, JPEG or BMP header)";
  } else {
    h.problem = std::string(h.format) + " is not read (only PNG, JPEG and BMP are)";
  }
  return h;
}
