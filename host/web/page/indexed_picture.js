// A picture as the engine sends it: `width` x `height` palette indices, row by row, followed in the
// same buffer by its palette, 8-bit red, green and blue a colour (a quarter of the bytes of its
// colours, and the VGA's own form). The buffer holds nothing else, so the palette is the rest of
// it: its size is the engine's (constants.paletteBytes), not typed again here. Where colours are
// needed on a processor (the 2-D canvas, #screen) they are looked up here; WebGL looks them up on
// the GPU.
const colours = new Uint32Array(256);

// The picture's colours into `image` (an ImageData of its size).
export function expandPicture(picture, image) {
  const count = picture.width * picture.height;
  const bytes = new Uint8Array(picture.pixels);
  const palette = bytes.subarray(count);
  // RGBA in memory order, as a little-endian word.
  for (let i = 0; i * 3 < palette.length && i < colours.length; ++i) {
    colours[i] = (0xFF000000 | (palette[i * 3 + 2] << 16) | (palette[i * 3 + 1] << 8) | palette[i * 3]) >>> 0;
  }
  const out = new Uint32Array(image.data.buffer, image.data.byteOffset, count);
  for (let i = 0; i < count; ++i) out[i] = colours[bytes[i]];
}
