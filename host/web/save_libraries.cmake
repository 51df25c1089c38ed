# The page's saving engine's libraries (driver/web's gravel-moon-save), built with emscripten from
# Debian's source packages, which tools/fetch_save_libraries.sh fetches when the web build is
# configured: FFmpeg's libswresample and libavutil (the native program's resampler, so that the
# page's WAV files and stems are the native program's byte for byte), zlib and libpng (its PNG
# writer); and gm_web_save, the native writers they serve (WAV, stems, VGM, DRO, PNG, the sharp
# scaler and RGB to YUV, the music view's pictures), compiled as they are.
set(GM_SAVE_LIBRARIES_DIR "${CMAKE_BINARY_DIR}/save-libraries")
execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/tools/fetch_save_libraries.sh ${GM_SAVE_LIBRARIES_DIR}
                RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
  message(FATAL_ERROR "cannot fetch the saving engine's library sources (tools/fetch_save_libraries.sh)")
endif()

# FFmpeg's own configure and make, for the two libraries alone: no assembly (none for wasm), no
# threads, nothing else of FFmpeg's. Built once per build folder, at build time. WebAssembly's SIMD
# lets the compiler vectorise the resampler's integer filter (the stems go about a quarter faster),
# with the same samples: integer sums in any order are the same sums.
include(ExternalProject)
set(ffmpeg_source ${GM_SAVE_LIBRARIES_DIR}/ffmpeg)
set(ffmpeg_build ${CMAKE_BINARY_DIR}/ffmpeg-build)
set(ffmpeg_libraries ${ffmpeg_build}/libswresample/libswresample.a ${ffmpeg_build}/libavutil/libavutil.a)
ExternalProject_Add(gm_ffmpeg
  SOURCE_DIR ${ffmpeg_source}
  BINARY_DIR ${ffmpeg_build}
  CONFIGURE_COMMAND ${ffmpeg_source}/configure --target-os=none --arch=x86_32 --enable-cross-compile
    --disable-asm --disable-inline-asm --disable-x86asm --disable-runtime-cpudetect --disable-autodetect
    --disable-everything --disable-programs --disable-doc --disable-debug --disable-network
    --disable-pthreads --disable-w32threads --disable-os2threads
    --disable-avcodec --disable-avformat --disable-avdevice --disable-avfilter --disable-swscale
    --disable-postproc --enable-swresample
    --cc=${CMAKE_C_COMPILER} --cxx=${CMAKE_CXX_COMPILER} --ar=${CMAKE_AR} --ranlib=${CMAKE_RANLIB}
    --nm=emnm --disable-stripping "--optflags=-O3 -msimd128"
  BUILD_COMMAND make -j8 libavutil/libavutil.a libswresample/libswresample.a
  BUILD_BYPRODUCTS ${ffmpeg_libraries}
  INSTALL_COMMAND ""
  LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
add_library(gm_web_ffmpeg INTERFACE)
add_dependencies(gm_web_ffmpeg gm_ffmpeg)
target_link_libraries(gm_web_ffmpeg INTERFACE ${ffmpeg_libraries})
target_include_directories(gm_web_ffmpeg SYSTEM INTERFACE ${ffmpeg_source} ${ffmpeg_build})

# zlib and libpng as they come (libpng with its own prebuilt configuration, as its makefiles do).
set(zlib_source ${GM_SAVE_LIBRARIES_DIR}/zlib)
add_library(gm_web_zlib STATIC ${zlib_source}/adler32.c ${zlib_source}/compress.c ${zlib_source}/crc32.c
            ${zlib_source}/deflate.c ${zlib_source}/infback.c ${zlib_source}/inffast.c ${zlib_source}/inflate.c
            ${zlib_source}/inftrees.c ${zlib_source}/trees.c ${zlib_source}/uncompr.c ${zlib_source}/zutil.c)
target_include_directories(gm_web_zlib SYSTEM PUBLIC ${zlib_source})
target_compile_options(gm_web_zlib PRIVATE -O3 -w)
set(png_source ${GM_SAVE_LIBRARIES_DIR}/libpng)
set(png_config ${CMAKE_BINARY_DIR}/libpng-config)
configure_file(${png_source}/scripts/pnglibconf.h.prebuilt ${png_config}/pnglibconf.h COPYONLY)
set(png_files png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio
    pngwrite pngwtran pngwutil)
list(TRANSFORM png_files PREPEND ${png_source}/)
list(TRANSFORM png_files APPEND .c)
add_library(gm_web_png STATIC ${png_files})
target_include_directories(gm_web_png SYSTEM PUBLIC ${png_source} ${png_config})
target_link_libraries(gm_web_png PUBLIC gm_web_zlib)
target_compile_options(gm_web_png PRIVATE -O3 -w)

set(root ${CMAKE_SOURCE_DIR})
add_library(gm_web_save STATIC
            ${root}/host/audio/fm_resampler.cpp
            ${root}/host/outputs/output_file.cpp ${root}/host/outputs/staged_file.cpp
            ${root}/host/outputs/output_folder.cpp ${root}/host/outputs/stream_sink.cpp
            ${root}/host/outputs/wav_writer.cpp ${root}/host/outputs/stem_writer.cpp
            ${root}/host/outputs/png_file.cpp ${root}/host/outputs/screenshot_file.cpp
            ${root}/host/outputs/music_view_frame.cpp ${root}/host/outputs/music_view_pictures.cpp
            ${root}/host/outputs/video_planes.cpp
            ${root}/host/fm_capture/vgm_writer.cpp ${root}/host/fm_capture/dro_writer.cpp
            ${root}/host/recorder/sharp_scaler.cpp ${root}/host/recorder/rgb_to_yuv.cpp)
target_link_libraries(gm_web_save PUBLIC gm_web_core gm_web_ffmpeg gm_web_png)
