// Loads the built VST3 library itself and checks what its factory tells a host.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
using ModuleEntryFn = bool (*)(void*);
using ModuleExitFn = bool (*)();
using GetFactoryFn = IPluginFactory* (*)();

// Each test gets a fresh fixture, so the library is loaded, entered, left and unloaded once per
// test. ModuleEntry must succeed before the factory is asked for, and ModuleExit must run while
// the library is still mapped, so TearDown calls it before dlclose.
class Vst3Library : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
        // with a dlerror text and not in the middle of a test. RTLD_LOCAL keeps its symbols from
        // serving libraries loaded later.
        handle = dlopen(BR_VST3_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        entry = reinterpret_cast<ModuleEntryFn>(dlsym(handle, "ModuleEntry"));
        exitFn = reinterpret_cast<ModuleExitFn>(dlsym(handle, "ModuleExit"));
        getFactory = reinterpret_cast<GetFactoryFn>(dlsym(handle, "GetPluginFactory"));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(exitFn, nullptr);
        ASSERT_NE(getFactory, nullptr);
        ASSERT_TRUE(entry(handle));
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a fatal failure in SetUp, so either pointer can still be
        // null here.
        if (exitFn != nullptr)
            EXPECT_TRUE(exitFn());
        if (handle != nullptr)
            dlclose(handle);
    }

    void* handle = nullptr;
    ModuleEntryFn entry = nullptr;
    ModuleExitFn exitFn = nullptr;
    GetFactoryFn getFactory = nullptr;
};

// Packs a four-letter literal with the first letter in the highest byte: "Orvt" gives 0x4F727674.
// The array size of 5 counts the terminator, so a literal of another length does not compile. The
// uint8 casts stop a negative char from spreading its sign bits over the other letters.
constexpr uint32 Code(const char (&s)[5])
{
    return (uint32(uint8(s[0])) << 24) | (uint32(uint8(s[1])) << 16) | (uint32(uint8(s[2])) << 8) | uint32(uint8(s[3]));
}
} // namespace

TEST_F(Vst3Library, FactoryInformation)
{
    IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    // A second call hands out the same factory with one more reference.
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, factory);
    // release returns the count that is left: two calls made two references, so one remains for
    // the final release to bring to 0.
    EXPECT_EQ(again->release(), 1u);

    PFactoryInfo info {};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Orvant");
    EXPECT_STREQ(info.url, "https://www.orvant.com");
    EXPECT_STREQ(info.email, "support@orvant.com");
    EXPECT_EQ(info.flags, 16);

    EXPECT_EQ(factory->countClasses(), 2);
    EXPECT_EQ(factory->release(), 0u);
}

TEST_F(Vst3Library, ClassDescriptions)
{
    IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    IPluginFactory2* factory2 = nullptr;
    // A successful queryInterface adds a reference of its own, so factory2 and factory are
    // released separately at the end.
    ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)), kResultOk);
    ASSERT_NE(factory2, nullptr);

    struct Expected
    {
        const char* category;
        uint32 first, second;
    };
    // The rows stand in the order of the factory's class indices. The two ids differ only in their
    // second 32-bit value.
    const Expected rows[] = {
        { "Audio Module Class", 0xABCDEF01u, 0x9182FAEBu },
        { "Component Controller Class", 0xABCDEF01u, 0x1234ABCDu },
    };
    ASSERT_EQ(factory2->countClasses(), 2);
    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(rows[i].category);
        PClassInfo2 ci {};
        ASSERT_EQ(factory2->getClassInfo2(i, &ci), kResultOk);
        FUID id = FUID::fromTUID(ci.cid);
        // The ids are laid out in the platform's byte order; these are their 32-bit values.
        EXPECT_EQ(id.getLong1(), rows[i].first);
        EXPECT_EQ(id.getLong2(), rows[i].second);
        EXPECT_EQ(id.getLong3(), Code("Orvt"));
        EXPECT_EQ(id.getLong4(), Code("OBR6"));
        EXPECT_EQ(ci.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ(ci.cardinality, 2147483647);
        EXPECT_STREQ(ci.category, rows[i].category);
        EXPECT_STREQ(ci.name, "Brelmar 6");
        EXPECT_EQ(ci.classFlags, 0u);
        EXPECT_STREQ(ci.subCategories, "Fx|Reverb");
        EXPECT_STREQ(ci.vendor, "Orvant");
        EXPECT_STREQ(ci.version, "6.11");
        // The SDK this library was built against.
        EXPECT_STREQ(ci.sdkVersion, kVstVersionString);
    }
    factory2->release();
    factory->release();
}
