// A level's ambient sound emitters: templates (a hearing radius and a list
// of channel templates) and placed instances of them, read from the level
// stream's "Ambient sounds" section. Every frame each instance is switched
// on or off by the listener's distance and its channels schedule their
// sounds. Main thread only.
#pragma once

#include "base/BaseStream.h"
#include "math/MatVolume.h"
#include "sound/SndAmbientChannel.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CSndAmbientTemplate {
public:
    CSndAmbientTemplate() = default;
    virtual ~CSndAmbientTemplate();
    CSndAmbientTemplate(const CSndAmbientTemplate&) = delete;
    CSndAmbientTemplate& operator=(const CSndAmbientTemplate&) = delete;

    // False when the stream cannot hold the record.
    bool Read(CBaseStreamIn& stream);

    const std::string& GetName() const { return name; }
    // The hearing radius at scale 1.
    float GetRadius() const { return radius; }
    // Kept from the file; nothing here uses it.
    int32_t GetExtraValue() const { return extraValue; }
    const std::vector<CSndAmbientChannelTemplate*>& GetChannelTemplates() const { return channelTemplates; }

private:
    std::string name;
    float radius = 0.0f;
    int32_t extraValue = -1;
    std::vector<CSndAmbientChannelTemplate*> channelTemplates;  // owned
};

class CSndAmbientInstance {
public:
    // Scale 1, id 0; one channel per channel template of the template.
    CSndAmbientInstance(const CSndAmbientTemplate* ambientTemplate, const CMatVector3& position);
    virtual ~CSndAmbientInstance();
    CSndAmbientInstance(const CSndAmbientInstance&) = delete;
    CSndAmbientInstance& operator=(const CSndAmbientInstance&) = delete;

    // The hearing radius becomes the template's radius x scale.
    void SetScale(float value);
    void SetName(const std::string& value) { name = value; }
    void SetId(uint32_t value) { id = value; }

    const CSndAmbientTemplate* GetTemplate() const { return ambientTemplate; }
    float GetScale() const { return scale; }
    const std::string& GetName() const { return name; }
    uint32_t GetId() const { return id; }
    const CMatSphere& GetSphere() const { return sphere; }
    const std::vector<CSndAmbientChannel*>& GetChannels() const { return channels; }

private:
    const CSndAmbientTemplate* ambientTemplate;
    float scale = 1.0f;
    std::string name;
    uint32_t id = 0;
    std::vector<CSndAmbientChannel*> channels;  // owned
    CMatSphere sphere;
};

class CSndAmbientScene {
public:
    // Makes the templates while the section is read.
    class CFactory {
    public:
        virtual ~CFactory() = default;
        // A new template read from the stream, or null when the stream
        // cannot hold it.
        virtual CSndAmbientTemplate* Create(CBaseStreamIn& stream);
    };

    // Reads the section; the variant index is not used by ambient sounds.
    // A section whose counts or lengths the stream cannot hold leaves the
    // scene empty and IsGood false.
    CSndAmbientScene(CBaseStreamIn& stream, int32_t variant);
    virtual ~CSndAmbientScene();
    CSndAmbientScene(const CSndAmbientScene&) = delete;
    CSndAmbientScene& operator=(const CSndAmbientScene&) = delete;

    // Instances whose sphere holds the sound main's listener update their
    // channels; the others stop them.
    void Update(float dt);

    bool IsGood() const { return good; }
    const std::set<CSndAmbientInstance*>& GetInstances() const { return instances; }
    const std::vector<CSndAmbientTemplate*>& GetTemplates() const { return templates; }

private:
    bool Read(CBaseStreamIn& stream);
    void Clear();

    std::set<CSndAmbientInstance*> instances;  // owned, in pointer order
    std::vector<CSndAmbientTemplate*> templates;  // owned, in file order
    bool good = false;
};
