// Video players: the abstract one with its quad, and the one over
// DirectShow that copies the newest frame into one of three textures each
// interface frame and draws it through the video display element.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIDisplay.h"
#include "ui/UIDisplayVideoElement.h"

#include "platform/dshow/dshow.h"

class CDspTexture;

class CUIVideo {
public:
    // The quad: (left, top), (right, top), (left, bottom), (right, bottom) at
    // z 1, texture coordinates (0, 1), (1, 1), (0, 0), (1, 0).
    explicit CUIVideo(const SUIRect& rect);
    virtual ~CUIVideo();
    CUIVideo(const CUIVideo&) = delete;
    CUIVideo& operator=(const CUIVideo&) = delete;

    virtual bool Play(bool loop) = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    // Whole milliseconds, truncated.
    virtual uint32_t GetPosition() = 0;
    virtual uint32_t GetDuration() = 0;
    virtual bool Open(const std::string& path) = 0;
    virtual void Render(CUIDisplayVideoElement* element, CDspTexture* second, const float colourOffset[4],
                        const float colourScale[4], uint32_t blendMode) = 0;

    // Replaces x, y and z of the four corners.
    void SetPositions(const float positions[4][3]);

    uint8_t layerOffset = 0;
    uint8_t playing = 0;
    uint8_t loop = 0;
    SUIVideoVertex quad[4];
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
};

class CUIVideoAVIWin32 : public CUIVideo {
public:
    explicit CUIVideoAVIWin32(const SUIRect& rect);
    ~CUIVideoAVIWin32() override;

    bool Play(bool loop) override;
    void Stop() override;
    void Pause() override;
    uint32_t GetPosition() override;
    uint32_t GetDuration() override;
    // A file held in a pak archive is played from a temporary copy.
    bool Open(const std::string& path) override;
    void Render(CUIDisplayVideoElement* element, CDspTexture* second, const float colourOffset[4],
                const float colourScale[4], uint32_t blendMode) override;

    // For tests and the benchmark.
    const std::string& TemporaryPath() const { return tempPath_; }
    IMediaControl* MediaControl() const { return control_; }
    uint32_t CurrentTexture() const { return current_; }
    CDspTexture* Texture(uint32_t index) const { return textures_[index % 3]; }
    // The per-frame update alone (the first part of Render).
    void Update();

private:
    void Close();
    bool OpenGraph(const std::string& path);
    bool CopyToTemporaryFile(const std::string& path);
    void DeleteTemporaryFile();
    void UploadFlipped(CDspTexture* texture);

    HANDLE tempFile_ = nullptr;
    std::string tempPath_;
    IGraphBuilder* graph_ = nullptr;
    IBaseFilter* grabberFilter_ = nullptr;
    ISampleGrabber* grabber_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEvent* event_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
    uint32_t current_ = 0;
    bool firstFrame_ = false;
    float duration_ = 0.0f;
    float position_ = 0.0f;
    double lastUpdate_ = 0.0;
    std::vector<uint8_t> frame_;
    CDspTexture* textures_[3] = {};
};
