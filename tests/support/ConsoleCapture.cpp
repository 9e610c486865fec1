/*
 * Redirects std::cout and std::cerr into string buffers by swapping their stream buffers, restored
 * on destruction.
 */
#include "support/ConsoleCapture.h"

#include <iostream>

ConsoleCapture::ConsoleCapture()
    : mOldOut(std::cout.rdbuf(mOut.rdbuf())), mOldErr(std::cerr.rdbuf(mErr.rdbuf())) {}

ConsoleCapture::~ConsoleCapture() {
    std::cout.rdbuf(mOldOut);
    std::cerr.rdbuf(mOldErr);
}

void ConsoleCapture::clear() {
    mOut.str("");
    mErr.str("");
}
