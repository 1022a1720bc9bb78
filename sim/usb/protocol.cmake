# The unit's own USB programs (application and boot loader), plugged into the USB unit model
# (owner: protocol).
target_sources(qm207_sim_usb PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qm207_usb_behaviour.cpp)
