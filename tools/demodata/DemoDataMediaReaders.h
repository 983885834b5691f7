// The readers of the media part of the demo data set, each opening its kind
// of file the way the game does.
#pragma once

#include "tools/demodata/DemoDataSet.h"

namespace Tools::Demo {

// A music track: the FMOD Ex back end's stream, as the music player opens
// its tracks, then the whole file decoded.
extern const SDemoReader kDemoMusicReader;
// A positional sound event: a 3-D sound template of the FMOD Ex back end.
extern const SDemoReader kDemoSoundEventReader;
// A mercenary's voice line: a 2-D sound template of the FMOD Ex back end.
extern const SDemoReader kDemoVoiceReader;
// An intro video: the interface's video window over the DirectShow player.
extern const SDemoReader kDemoVideoReader;
// A post-effect file: the renderer's post-effect sequence.
extern const SDemoReader kDemoPostEffectReader;
// A texture a post effect names: the display's texture loader.
extern const SDemoReader kDemoMediaTextureReader;

}  // namespace Tools::Demo
