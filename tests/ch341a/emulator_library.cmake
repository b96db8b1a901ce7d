# The emulated programmer as a library: included by tests/ch341a for the
# native tests and the libusb stand-in, and by the page tests' emscripten
# build, so that both build the same sources.
set(BRAMBLET_CH341A_EMULATOR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ch341a_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spi_flash_chip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usb_bulk_bus.cpp
)
add_library(bramblet_ch341a_emulator STATIC ${BRAMBLET_CH341A_EMULATOR_SOURCES})
target_include_directories(bramblet_ch341a_emulator PUBLIC ${CMAKE_CURRENT_LIST_DIR})
