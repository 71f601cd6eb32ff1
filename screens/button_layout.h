// Where the screens' mouse buttons are: read by the screens, drawn by the
// generator into the pictures, checked by the tests. Window coordinates
// (y grows downwards), bounds included. Plain data, no game types, so the
// generator can use it as well.
#pragma once

struct ButtonArea {
  int x0, y0, x1, y1;
  constexpr bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Right-hand column of the front page, the car set-up and the keyboard set-up.
constexpr ButtonArea BUTTON_HELP{584, 10, 624, 50};     // help (not on the keyboard set-up)
constexpr ButtonArea BUTTON_MIDDLE{584, 70, 624, 100};  // car set-up, or back
constexpr ButtonArea BUTTON_LOWER{584, 125, 624, 155};  // start, keyboard set-up, or back to car set-up
// The car set-up screen's steppers.
constexpr ButtonArea BUTTON_GEAR_UP{503, 98, 540, 135};
constexpr ButtonArea BUTTON_GEAR_DOWN{503, 42, 540, 82};
constexpr ButtonArea BUTTON_WING_UP{503, 198, 540, 236};
constexpr ButtonArea BUTTON_WING_DOWN{503, 251, 540, 290};
// The keyboard set-up screen's list of actions: a click arms a line.
constexpr ButtonArea KEY_LIST{10, 78, 200, 456};
