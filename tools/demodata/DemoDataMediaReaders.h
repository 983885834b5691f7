// The readers of the media part of the demo data set, each opening its kind
// of file the way the game does.
#pragma once

#include "tools/demodata/DemoDataSet.h"

namespace Tools::Demo {

// A music track: the FMOD Ex back end's stream, as the music player opens
// its tracks, then the whole file decoded.
const SDemoReader& DemoMusicReader();
// A positional sound event: a 3-D sound template of the FMOD Ex back end.
const SDemoReader& DemoSoundEventReader();
// A mercenary's voice line: a 2-D sound template of the FMOD Ex back end.
const SDemoReader& DemoVoiceReader();
// An intro video: the interface's video window over the DirectShow player.
const SDemoReader& DemoVideoReader();
// A post-effect file: the renderer's post-effect sequence.
const SDemoReader& DemoPostEffectReader();
// A texture a post effect names: the display's texture loader.
const SDemoReader& DemoMediaTextureReader();

}  // namespace Tools::Demo
