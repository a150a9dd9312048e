#pragma once
// Between the window's message pump and the polled input state.
union SDL_Event;

namespace gh {

void InputHandleEvent(const SDL_Event& event);
// Back to "nothing held, nothing pending" (a window opened or closed).
void InputReset();

}  // namespace gh
