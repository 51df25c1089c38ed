// The picture scaled sharp with the 2-D canvas, where WebGL is missing or lost: the picture is
// enlarged a whole number of times (each pixel a block of equal size, at least the view's size)
// and then smoothed down to the view. Both passes are done in software, so they run only when
// the picture or the view's size changes.
const newCanvas = (width, height) => {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
};

export function canvasView(canvas) {
  const context = canvas.getContext('2d', { alpha: false });
  if (!context) return null;
  const source = newCanvas(1, 1);
  const sourceContext = source.getContext('2d');
  const enlarged = newCanvas(1, 1);
  const enlargedContext = enlarged.getContext('2d', { alpha: false });
  let empty = true;
  return {
    kind: '2d',
    upload(picture) {
      if (source.width !== picture.width || source.height !== picture.height) {
        source.width = picture.width;
        source.height = picture.height;
      }
      const bytes = new Uint8ClampedArray(picture.pixels, 0, picture.width * picture.height * 4);
      sourceContext.putImageData(new ImageData(bytes, picture.width, picture.height), 0, 0);
      empty = false;
    },
    draw() {
      if (empty) return;
      const across = Math.max(1, Math.ceil(canvas.width / source.width));
      const down = Math.max(1, Math.ceil(canvas.height / source.height));
      if (enlarged.width !== source.width * across || enlarged.height !== source.height * down) {
        enlarged.width = source.width * across;
        enlarged.height = source.height * down;
      }
      enlargedContext.imageSmoothingEnabled = false;
      enlargedContext.drawImage(source, 0, 0, enlarged.width, enlarged.height);
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = 'high';
      context.drawImage(enlarged, 0, 0, canvas.width, canvas.height);
    },
  };
}
