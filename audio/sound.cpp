#include "audio/sound.h"

namespace gh {

int TSource::SetVolume(float) { return 0; }
int TSource::SetRange(float) { return 0; }
int TSource::SetPosition(const float*) { return 0; }
int TSource::Play() { return 0; }
int TSource::Stop() { return 0; }
int TSource::GetState() { return kStateNoLibrary; }

Ref<TSource> TSound::Cue(int) { return New<TSource>(); }

}  // namespace gh
