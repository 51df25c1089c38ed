// The music view's canvas: the engine draws the view at the canvas's own size, RGBA (4 bytes a
// pixel, row by row, opaque) as a canvas takes it, so it is only put up, neither scaled nor
// widened. It runs in a view worker on the canvas handed over to it, or on the page's thread
// where a canvas cannot be handed over.
export class MusicCanvas {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
  }

  // A picture { width, height, pixels } of the view; its buffer is free again afterwards.
  show({ width, height, pixels }) {
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    // An ImageData over the picture's own buffer: the browser copies it once, into the canvas.
    this.context.putImageData(new ImageData(new Uint8ClampedArray(pixels, 0, width * height * 4), width, height), 0, 0);
  }
}
