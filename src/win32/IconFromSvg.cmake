# Makes the program's .ico, or a PNG of one size, from its SVG emblem with ImageMagick, whose
# build here has no SVG reader: the SVG's polygons and lines (each with its own attributes) become
# ImageMagick's drawing commands, drawn at 256 pixels and scaled to the icon's sizes.
#   cmake -DCONVERT=convert -DSVG=corvalt.svg -DMVG=corvalt.mvg -DICO=corvalt.ico -P IconFromSvg.cmake
#   cmake -DCONVERT=convert -DSVG=corvalt.svg -DMVG=corvalt-48.mvg -DPNG=corvalt.png -DSIZE=48 -P IconFromSvg.cmake
file(READ "${SVG}" svg)
string(REGEX MATCHALL "<(polygon|line)[^>]*>" elements "${svg}")

function(svg_attribute element name out)
  if(element MATCHES " ${name}=\"([^\"]*)\"")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(mvg "")
foreach(element IN LISTS elements)
  string(APPEND mvg "push graphic-context\n")
  foreach(pair "fill;fill" "stroke;stroke" "stroke-width;stroke-width" "stroke-linejoin;stroke-linejoin"
               "stroke-linecap;stroke-linecap" "stroke-opacity;stroke-opacity")
    list(GET pair 0 name)
    svg_attribute("${element}" ${name} value)
    if(NOT value STREQUAL "")
      if(value MATCHES "^#")
        string(APPEND mvg "${name} '${value}'\n")
      else()
        string(APPEND mvg "${name} ${value}\n")
      endif()
    endif()
  endforeach()
  if(element MATCHES "^<polygon")
    svg_attribute("${element}" points points)
    string(APPEND mvg "polygon ${points}\n")
  else()
    string(APPEND mvg "fill none\n")
    foreach(coordinate x1 y1 x2 y2)
      svg_attribute("${element}" ${coordinate} ${coordinate})
    endforeach()
    string(APPEND mvg "line ${x1},${y1} ${x2},${y2}\n")
  endif()
  string(APPEND mvg "pop graphic-context\n")
endforeach()
file(WRITE "${MVG}" "${mvg}")  # kept beside the icon to see what was drawn

if(DEFINED PNG)
  if(NOT SIZE MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "SIZE must be a number of pixels, not '${SIZE}'")
  endif()
  # PNG32: RGBA whatever the colours drawn, so the transparent corners stay transparent.
  set(output -resize ${SIZE}x${SIZE} "PNG32:${PNG}")
else()
  set(output -define icon:auto-resize=256,48,32,16 "${ICO}")
endif()
execute_process(
  COMMAND "${CONVERT}" -size 256x256 xc:none -draw "${mvg}" -depth 8 ${output}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "convert could not make ${PNG}${ICO}")
endif()
