# The simulated kr530 board's I2C side, built from the simulator's own sources.
set(kr530board_sim "${CMAKE_SOURCE_DIR}/sim")
kr_add_fuzz_target(NAME kr530board
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kr530board.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzzenv.cpp
            ${kr530board_sim}/i2cserver.cpp ${kr530board_sim}/i2cserver.h
            ${kr530board_sim}/kr530block.cpp ${kr530board_sim}/kr530port.cpp ${kr530board_sim}/kr530port.h
            ${kr530board_sim}/ptynode.cpp ${kr530board_sim}/ptynode.h
            ${kr530board_sim}/spectrum.cpp ${kr530board_sim}/registermap.cpp
    LIBS kr_link kr_platform Qt5::Core util)
foreach(t fuzzreplay_kr530board fuzz_kr530board)
    if(TARGET ${t})
        target_include_directories(${t} PRIVATE ${kr530board_sim})
    endif()
endforeach()
