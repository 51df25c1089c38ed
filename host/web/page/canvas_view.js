// The picture scaled sharp with the 2-D canvas, where WebGL is missing or lost: the picture is
// enlarged a whole number of times (each pixel a block of equal size, at least the view's size)
// and then smoothed down to the view. Both passes are done in software, so they run only when
// the picture or the view's size changes. A copy of the picture is kept to draw again where a
// lost GPU has taken the canvases' contents.
import { expandPicture } from './indexed_picture.js';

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
  let image = null;
  const view = {
    kind: '2d',
    upload(picture) {
      if (!image || image.width !== picture.width || image.height !== picture.height) {
        image = new ImageData(picture.width, picture.height);
        source.width = picture.width;
        source.height = picture.height;
      }
      expandPicture(picture, image);
      sourceContext.putImageData(image, 0, 0);
    },
    draw() {
      if (!image) return;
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
  canvas.addEventListener?.('contextrestored', () => {
    if (image) sourceContext.putImageData(image, 0, 0);
    view.draw();
  });
  return view;
}
