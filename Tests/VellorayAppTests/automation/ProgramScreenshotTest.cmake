# Starts the program as the screenshot tooling does and checks the picture and the control
# positions it leaves behind.
file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}/home")
set(ENV{HOME} "${OUTPUT_DIR}/home")
set(ENV{XDG_DATA_HOME} "${OUTPUT_DIR}/home/data")
set(ENV{XDG_CONFIG_HOME} "${OUTPUT_DIR}/home/config")
set(ENV{VELLORAY_AGENT_SOCKET} "${OUTPUT_DIR}/agent.sock")
set(ENV{VELLORAY_USBMUXD_SOCKET} "${OUTPUT_DIR}/no-usbmuxd.sock")
set(ENV{VELLORAY_TELEMETRY} "0")

foreach(run sample welcome)
  set(picture "${OUTPUT_DIR}/${run}.png")
  set(frames "${OUTPUT_DIR}/${run}.json")
  execute_process(
    COMMAND "${PROGRAM}" --${run} --dark --screenshot "${picture}" --dump-frames "${frames}"
    RESULT_VARIABLE status
    TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "velloray --${run} --screenshot exited with ${status}")
  endif()
  if(NOT EXISTS "${picture}")
    message(FATAL_ERROR "no picture at ${picture}")
  endif()
  file(READ "${picture}" signature LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${picture} is not a PNG file")
  endif()
  file(READ "${frames}" json)
  string(JSON width GET "${json}" window width)
  if(NOT width EQUAL 1360)
    message(FATAL_ERROR "window width ${width} in ${frames}, expected 1360")
  endif()
endforeach()
