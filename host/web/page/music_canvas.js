// The music view's canvas: the engine draws the view at the canvas's own size (RGB, 3 bytes a
// pixel, row by row), so it is only put up, without scaling. It runs in a view worker on the
// canvas handed over to it, or on the page's thread where a canvas cannot be handed over.
export class MusicCanvas {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.image = null;
  }

  // A picture { width, height, pixels } of the view; its buffer is free again afterwards.
  show({ width, height, pixels }) {
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    if (!this.image || this.image.width !== width || this.image.height !== height) this.image = new ImageData(width, height);
    const count = width * height;
    const rgb = new Uint8Array(pixels, 0, count * 3);
    // RGBA in memory order, as a little-endian word.
    const out = new Uint32Array(this.image.data.buffer, this.image.data.byteOffset, count);
    for (let i = 0, j = 0; i < count; i += 1, j += 3) out[i] = 0xFF000000 | (rgb[j + 2] << 16) | (rgb[j + 1] << 8) | rgb[j];
    this.context.putImageData(this.image, 0, 0);
  }
}
