// The shader classes in use, one instance of each class per manager: every
// template of a kind counts one use of its manager's instance, the first
// use makes it and the last release deletes it (releasing its handles in
// that manager's host). A second manager in the process gets shaders made
// in its own host. Not locked: one caller at a time, as the manager.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

class CFdxManager;

template <class T>
class CFdxSharedShader {
public:
    static T& Acquire(CFdxManager& manager)
    {
        SUse& use = Uses()[&manager];
        if (use.count == 0)
            use.shader.reset(new T(manager));
        ++use.count;
        return *use.shader;
    }
    static void Release(CFdxManager& manager)
    {
        auto found = Uses().find(&manager);
        if (found == Uses().end())
            return;
        if (found->second.count < 2)
            Uses().erase(found);
        else
            --found->second.count;
    }
    // The manager's instance, or null while nothing uses it.
    static T* Find(CFdxManager& manager)
    {
        auto found = Uses().find(&manager);
        return found == Uses().end() ? nullptr : found->second.shader.get();
    }
    static uint32_t UseCount(CFdxManager& manager)
    {
        auto found = Uses().find(&manager);
        return found == Uses().end() ? 0 : found->second.count;
    }

private:
    struct SUse {
        std::unique_ptr<T> shader;
        uint32_t count = 0;
    };
    static std::map<CFdxManager*, SUse>& Uses()
    {
        static std::map<CFdxManager*, SUse> uses;
        return uses;
    }
};
