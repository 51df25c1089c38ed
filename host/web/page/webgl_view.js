// The picture scaled sharp on the GPU: the frame goes up at its own size (320 x 200 or
// 720 x 400) as the VGA has it, a palette index a pixel and the palette after it (the rest of the
// picture's buffer: indexed_picture.js), and a first
// pass looks the colours up into a texture of the frame's size; then every pixel of the view takes
// the colours of the frame's pixels it covers,
// weighted by the area it covers of each. That is the picture of enlarging each pixel a whole
// number of times and then smoothing down to the view, computed in one step (as the native
// program's sharp scaler does): a view pixel inside one frame pixel has exactly its colour, and
// only the pixels on a border mix two neighbours (four at a corner).
//
// Where the view is at least as large as the frame (the usual case) a view pixel covers at
// most two frame pixels each way, and one bilinear fetch at the right place mixes them by
// area; a smaller view takes up to four each way, fetched one by one.
const VERTEX_SHADER = `
attribute vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;

// Each frame pixel's colour from its index (a byte, in the red of a luminance texel) and the
// palette, a texel a colour in a row.
const EXPAND_SHADER = `
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D indices;
uniform sampler2D palette;
uniform vec2 pictureSize;
uniform float colours;
void main() {
  float index = texture2D(indices, gl_FragCoord.xy / pictureSize).r * 255.0;
  gl_FragColor = texture2D(palette, vec2((floor(index + 0.5) + 0.5) / colours, 0.5));
}`;

function fragmentShader(taps) {
  return `
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D picture;
uniform vec2 pictureSize;
uniform vec2 viewSize;
void main() {
  // This view pixel, counted from the top left, and the span of the picture it covers.
  vec2 pixel = vec2(floor(gl_FragCoord.x), viewSize.y - 1.0 - floor(gl_FragCoord.y));
  vec2 lo = pixel * pictureSize / viewSize;
  vec2 hi = (pixel + 1.0) * pictureSize / viewSize;
  vec2 first = floor(lo);
#if ${taps} == 2
  vec2 second = max(hi - (first + 1.0), 0.0) / (hi - lo);
  gl_FragColor = texture2D(picture, (first + 0.5 + second) / pictureSize);
#else
  vec4 sum = vec4(0.0);
  for (int j = 0; j < ${taps}; ++j) {
    float y = first.y + float(j);
    float down = max(min(hi.y, y + 1.0) - max(lo.y, y), 0.0);
    for (int i = 0; i < ${taps}; ++i) {
      float x = first.x + float(i);
      float across = max(min(hi.x, x + 1.0) - max(lo.x, x), 0.0);
      sum += across * down * texture2D(picture, (vec2(x, y) + 0.5) / pictureSize);
    }
  }
  gl_FragColor = sum / ((hi.x - lo.x) * (hi.y - lo.y));
#endif
}`;
}

function compile(gl, type, source) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost()) {
    throw new Error(`WebGL shader: ${gl.getShaderInfoLog(shader)}`);
  }
  return shader;
}

// A WebGL view on `canvas`, or null where WebGL is missing. `lost()` is called once when the
// context is lost; the canvas is of no more use then.
export function webglView(canvas, lost) {
  const gl = canvas.getContext('webgl', {
    alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
    preserveDrawingBuffer: false, powerPreference: 'low-power',
  });
  if (!gl) return null;
  canvas.addEventListener('webglcontextlost', lost, { once: true });

  const programs = new Map(); // taps -> { program, locations }
  const vertex = compile(gl, gl.VERTEX_SHADER, VERTEX_SHADER);
  function program(taps) {
    if (!programs.has(taps)) {
      const p = gl.createProgram();
      gl.attachShader(p, vertex);
      gl.attachShader(p, compile(gl, gl.FRAGMENT_SHADER, fragmentShader(taps)));
      gl.bindAttribLocation(p, 0, 'corner');
      gl.linkProgram(p);
      if (!gl.getProgramParameter(p, gl.LINK_STATUS) && !gl.isContextLost()) {
        throw new Error(`WebGL program: ${gl.getProgramInfoLog(p)}`);
      }
      programs.set(taps, {
        program: p,
        pictureSize: gl.getUniformLocation(p, 'pictureSize'),
        viewSize: gl.getUniformLocation(p, 'viewSize'),
      });
    }
    return programs.get(taps);
  }

  // One triangle that covers the view.
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);

  const texture = (filter) => {
    const made = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, made);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return made;
  };
  const indices = texture(gl.NEAREST);
  const palette = texture(gl.NEAREST);
  const colours = texture(gl.LINEAR); // the frame in colours, what the scaling samples
  const expanded = gl.createFramebuffer();
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  const expand = gl.createProgram();
  gl.attachShader(expand, vertex);
  gl.attachShader(expand, compile(gl, gl.FRAGMENT_SHADER, EXPAND_SHADER));
  gl.bindAttribLocation(expand, 0, 'corner');
  gl.linkProgram(expand);
  if (!gl.getProgramParameter(expand, gl.LINK_STATUS) && !gl.isContextLost()) {
    throw new Error(`WebGL program: ${gl.getProgramInfoLog(expand)}`);
  }
  const expandSize = gl.getUniformLocation(expand, 'pictureSize');
  const expandColours = gl.getUniformLocation(expand, 'colours');
  gl.useProgram(expand);
  gl.uniform1i(gl.getUniformLocation(expand, 'indices'), 0);
  gl.uniform1i(gl.getUniformLocation(expand, 'palette'), 1);
  let width = 0;
  let height = 0;

  return {
    kind: 'webgl',
    upload(picture) {
      const count = picture.width * picture.height;
      const bytes = new Uint8Array(picture.pixels);
      const colourCount = (bytes.length - count) / 3;
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, palette);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, colourCount, 1, 0, gl.RGB, gl.UNSIGNED_BYTE, bytes.subarray(count));
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, indices);
      if (picture.width !== width || picture.height !== height) {
        width = picture.width;
        height = picture.height;
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE, width, height, 0, gl.LUMINANCE, gl.UNSIGNED_BYTE, bytes.subarray(0, count));
        gl.bindTexture(gl.TEXTURE_2D, colours);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.bindFramebuffer(gl.FRAMEBUFFER, expanded);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, colours, 0);
        gl.bindTexture(gl.TEXTURE_2D, indices);
      } else {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.LUMINANCE, gl.UNSIGNED_BYTE, bytes.subarray(0, count));
      }
      // The colours looked up into the frame-sized texture, row 0 at the bottom as uploaded.
      gl.bindFramebuffer(gl.FRAMEBUFFER, expanded);
      gl.viewport(0, 0, width, height);
      gl.useProgram(expand);
      gl.uniform2f(expandSize, width, height);
      gl.uniform1f(expandColours, colourCount);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.bindTexture(gl.TEXTURE_2D, colours);
    },
    draw() {
      if (width === 0 || gl.isContextLost()) return;
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, colours);
      const ratio = Math.max(width / canvas.width, height / canvas.height);
      const taps = ratio <= 1 ? 2 : Math.min(4, Math.ceil(ratio) + 1);
      const p = program(taps);
      gl.useProgram(p.program);
      gl.uniform2f(p.pictureSize, width, height);
      gl.uniform2f(p.viewSize, canvas.width, canvas.height);
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    },
  };
}
