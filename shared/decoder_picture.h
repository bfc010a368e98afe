// The picture size every decoder channel is built for, which is also the
// largest picture of a stream the switcher shows.
#pragma once

constexpr unsigned DECODER_PICTURE_WIDTH = 1920;
constexpr unsigned DECODER_PICTURE_HEIGHT = 1080;
