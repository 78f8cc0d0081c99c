/* Prints the colour of pixels of an X window dump (xwd), one "r g b" line per
 * point, so that a script can look at a screenshot.
 *   xwd_pixels <file.xwd> <x> <y> [<x> <y> ...] */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* The header fields are read as 32-bit values with the most significant byte first. */
static uint32_t big_endian(const unsigned char* bytes) {
  return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
}

/* The channel selected by a mask, scaled to 0..255. */
static unsigned channel(uint32_t pixel, uint32_t mask) {
  /* A zero mask would make the bit search below loop forever and divide by zero, so it reads as
     channel 0. */
  if (!mask) return 0;
  unsigned shift = 0;
  while (!((mask >> shift) & 1)) shift++;
  const uint32_t max = mask >> shift;
  /* Scales the field to 0..255. For example, mask 0xF800 gives shift 11 and max 31, so a field of
     31 prints 255 and a field of 16 prints 131. */
  return (unsigned)(((pixel & mask) >> shift) * 255 / max);
}

int main(int argc, char** argv) {
  /* Needs the file and at least one whole x y pair: an odd argc or fewer than four arguments is
     refused. */
  if (argc < 4 || argc % 2) {
    fprintf(stderr, "usage: xwd_pixels <file.xwd> <x> <y> [<x> <y> ...]\n");
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (!file) {
    perror(argv[1]);
    return 2;
  }
  unsigned char header[100];
  if (fread(header, 1, sizeof header, file) != sizeof header) {
    fprintf(stderr, "xwd_pixels: short header\n");
    return 2;
  }
  const uint32_t header_size = big_endian(header + 0);
  const uint32_t width = big_endian(header + 16);
  const uint32_t height = big_endian(header + 20);
  const uint32_t byte_order = big_endian(header + 28);
  const uint32_t bits_per_pixel = big_endian(header + 44);
  const uint32_t bytes_per_line = big_endian(header + 48);
  const uint32_t masks[3] = {big_endian(header + 56), big_endian(header + 60), big_endian(header + 64)};
  const uint32_t color_count = big_endian(header + 76);
  /* Only 3- or 4-byte pixels are read, so each one fits the 4-byte buffer below. */
  if (bits_per_pixel != 32 && bits_per_pixel != 24) {
    fprintf(stderr, "xwd_pixels: %u bits per pixel is not handled\n", bits_per_pixel);
    return 2;
  }
  /* The pixels follow the header and a colour table of 12 bytes per entry. */
  const long pixels_at = (long)header_size + 12L * color_count;
  const unsigned bytes_per_pixel = bits_per_pixel / 8;
  for (int arg = 2; arg < argc; arg += 2) {
    const unsigned long x = strtoul(argv[arg], NULL, 10);
    const unsigned long y = strtoul(argv[arg + 1], NULL, 10);
    if (x >= width || y >= height) {
      fprintf(stderr, "xwd_pixels: %lu,%lu is outside the %ux%u picture\n", x, y, width, height);
      return 2;
    }
    unsigned char bytes[4] = {0};
    /* Seeks straight to the pixel. For example, y=2, x=3, 1280 bytes per line and 4 bytes per
       pixel lands 2572 bytes past pixels_at. */
    if (fseek(file, pixels_at + (long)(y * bytes_per_line + x * bytes_per_pixel), SEEK_SET) != 0 ||
        fread(bytes, 1, bytes_per_pixel, file) != bytes_per_pixel) {
      fprintf(stderr, "xwd_pixels: short picture\n");
      return 2;
    }
    uint32_t pixel = 0;
    for (unsigned i = 0; i < bytes_per_pixel; ++i) {
      /* With order 0 the bytes are taken last to first: 11 22 33 44 read on disk becomes
         0x44332211. */
      const unsigned at = byte_order == 0 ? bytes_per_pixel - 1 - i : i; /* 0: least significant byte first */
      pixel = pixel << 8 | bytes[at];
    }
    printf("%u %u %u\n", channel(pixel, masks[0]), channel(pixel, masks[1]), channel(pixel, masks[2]));
  }
  fclose(file);
  return 0;
}
