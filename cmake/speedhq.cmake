# quillon_speedhq_frame(<output> SOURCE <lavfi graph> PIXFMT <yuv420p|yuv422p|...> [QUALITY <q>])
# One real SpeedHQ frame, as the NDI library hands it over compressed, made by
# ffmpeg's speedhq encoder from a lavfi source (for example
# "testsrc2=size=1920x1080:rate=30"): yuv420p gives 4:2:0 (SHQ0), yuv422p 4:2:2
# (SHQ2). The file is the bare frame: quantisation byte, then four slices.
find_program(QUILLON_FFMPEG ffmpeg)
function(quillon_speedhq_frame output)
  cmake_parse_arguments(F "" "SOURCE;PIXFMT;QUALITY" "" ${ARGN})
  if(NOT QUILLON_FFMPEG)
    message(FATAL_ERROR "ffmpeg is needed to make SpeedHQ frames (scripts/install-deps.sh)")
  endif()
  set(quality)
  if(F_QUALITY)
    set(quality -q:v ${F_QUALITY})
  endif()
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${QUILLON_FFMPEG} -hide_banner -loglevel error -y -threads 1 -f lavfi -i ${F_SOURCE}
            -frames:v 1 -pix_fmt ${F_PIXFMT} -c:v speedhq ${quality} -f rawvideo ${output}
    VERBATIM)
endfunction()
