// Reflection of modules compiled from the GLSL in shaders/ at build time,
// checked against known layouts and against spirv-cross's own reflection of
// the same modules.
#include "pipeline_reflection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <vulkan/vulkan.h>

using namespace ovk;
using nlohmann::json;

namespace {

// Loads SPIR-V modules from the test shader directory, runs reflect on their bytes and checks the
// resulting record in two ways. Some tests compare it with values written out by hand, which must
// be changed along with the shader declarations they describe. Another compares it with the JSON
// stored beside each module, matching entries by set and binding or by name. The last one feeds in
// damaged bytes and expects an error code and an emptied record. No Vulkan device is needed; only
// constants from its header are used.
std::vector<uint8_t> module_bytes(const std::string& name) {
    std::ifstream in(std::string(OVK_TEST_SHADER_DIR) + "/" + name + ".spv", std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed reflection is recorded without stopping, as a function with a return value cannot use
// ASSERT. The caller then gets the record as reflect left it, so later mismatches may just be
// consequences of this first failure.
Shader_Reflection reflect_module(const std::string& name) {
    std::vector<uint8_t> code = module_bytes(name);
    Shader_Reflection r;
    EXPECT_EQ(reflect(code.data(), code.size(), &r), Reflect_Result::Success) << name;
    return r;
}

// The parser throws on missing or malformed JSON, and GoogleTest reports the exception as a
// failure of the running test.
json cross_reflection(const std::string& name) {
    std::ifstream in(std::string(OVK_TEST_SHADER_DIR) + "/" + name + ".json");
    EXPECT_TRUE(in.good()) << name;
    return json::parse(in);
}

// One expected block member, in declaration order. An array_length of 0 stands for a member that
// is not an array, and also for a runtime array, which has size 0 as well.
struct Member_Expectation {
    const char* name;
    uint32_t offset, size;
    Reflected_Base_Type type;
    uint32_t rows, columns, array_length;
};

void expect_members(const std::vector<Reflected_Member>& got, const std::vector<Member_Expectation>& want) {
    // Guards the indexing below. Being fatal, it leaves only this helper; the calling test goes on
    // with its next check.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].offset, want[i].offset);
        EXPECT_EQ(got[i].size, want[i].size);
        EXPECT_EQ(got[i].base_type, want[i].type);
        EXPECT_EQ(got[i].rows, want[i].rows);
        EXPECT_EQ(got[i].columns, want[i].columns);
        EXPECT_EQ(got[i].array_length, want[i].array_length);
    }
}

using T = Reflected_Base_Type;

TEST(Reflection, VertexModuleBuffersPushConstantsAndSpecConstants) {
    Shader_Reflection r = reflect_module("reflect.vert");
    EXPECT_EQ(r.stage, static_cast<uint32_t>(VK_SHADER_STAGE_VERTEX_BIT));
    EXPECT_EQ(r.entry_point, "main");
    // Stages other than compute have no workgroup, and this vertex module must report 0 rather
    // than 1.
    EXPECT_EQ(r.workgroup_size[0], 0u);

    ASSERT_EQ(r.uniform_buffers.size(), 1u);
    const Reflected_Buffer& ubo = r.uniform_buffers[0];
    EXPECT_EQ(ubo.name, "globals");
    EXPECT_EQ(ubo.set, 0u);
    EXPECT_EQ(ubo.binding, 0u);
    // The end of the last member, 216 + 4, not rounded up to a multiple of 16. The offsets lead
    // there: eight floats with a stride of 16 fill 16 to 144, the matrix ends at 208, the double
    // at 216.
    EXPECT_EQ(ubo.size, 220u);
    // The access flags come out false for a uniform buffer, although a shader cannot write to one.
    EXPECT_FALSE(ubo.read_only);
    EXPECT_FALSE(ubo.write_only);
    // A matrix counts as a vector: its component count as rows, one column.
    expect_members(ubo.members, {{"light", 0, 12, T::Float, 3, 1, 0},
                                 {"weights", 16, 128, T::Float, 1, 1, 8},
                                 {"projection", 144, 64, T::Float, 4, 1, 0},
                                 {"exact", 208, 8, T::Double, 1, 1, 0},
                                 {"count", 216, 4, T::Int, 1, 1, 0}});

    ASSERT_EQ(r.storage_buffers.size(), 2u);
    // The two buffers are told apart by index, so this relies on the order in which reflection
    // lists them.
    const Reflected_Buffer& ro = r.storage_buffers[0];
    EXPECT_EQ(ro.set, 1u);
    EXPECT_EQ(ro.binding, 0u);
    EXPECT_TRUE(ro.read_only);
    EXPECT_FALSE(ro.write_only);
    EXPECT_EQ(ro.size, 16u);  // the runtime array adds nothing
    expect_members(ro.members, {{"read_header", 0, 4, T::UInt, 1, 1, 0}, {"items", 16, 0, T::Float, 4, 1, 0}});
    const Reflected_Buffer& wo = r.storage_buffers[1];
    EXPECT_EQ(wo.binding, 2u);
    EXPECT_FALSE(wo.read_only);
    EXPECT_TRUE(wo.write_only);
    // Four elements of two 4-byte unsigned integers: 4 * 8 = 32 bytes.
    expect_members(wo.members, {{"written", 0, 32, T::UInt, 2, 1, 4}});

    ASSERT_EQ(r.push_constants.size(), 1u);
    EXPECT_EQ(r.push_constants[0].name, "push");
    // The block starts at its first member, not at 0. It runs from 16 to 32 + 4 = 36, which gives
    // the size of 20, while the member offsets stay absolute.
    EXPECT_EQ(r.push_constants[0].offset, 16u);
    EXPECT_EQ(r.push_constants[0].size, 20u);
    expect_members(r.push_constants[0].members, {{"tint", 16, 16, T::Float, 4, 1, 0}, {"index", 32, 4, T::UInt, 1, 1, 0}});

    ASSERT_EQ(r.spec_constants.size(), 1u);
    EXPECT_EQ(r.spec_constants[0].name, "SCALE");
    EXPECT_EQ(r.spec_constants[0].constant_id, 3u);
    EXPECT_EQ(r.spec_constants[0].default_value, 0u);
    EXPECT_EQ(r.spec_constants[0].base_type, T::Float);
    EXPECT_TRUE(r.textures.empty() && r.samplers.empty() && r.storage_images.empty());
}

TEST(Reflection, InterfaceVariablesIncludeBuiltIns) {
    Shader_Reflection r = reflect_module("reflect.vert");
    ASSERT_EQ(r.inputs.size(), 3u);
    EXPECT_EQ(r.inputs[0].name, "in_position");
    EXPECT_EQ(r.inputs[0].location, 0u);
    EXPECT_EQ(r.inputs[0].base_type, T::Float);
    EXPECT_EQ(r.inputs[0].rows, 2u);
    // -1 marks an ordinary variable. 0 could not do so, because it is a real built-in number, as
    // the last output below shows.
    EXPECT_EQ(r.inputs[0].built_in, -1);
    EXPECT_EQ(r.inputs[1].name, "in_color");
    EXPECT_EQ(r.inputs[1].base_type, T::UInt);
    EXPECT_EQ(r.inputs[1].rows, 4u);
    EXPECT_EQ(r.inputs[2].built_in, 42);  // VertexIndex
    // A built-in has no location. The special value keeps it apart from location 0, which
    // in_position uses.
    EXPECT_EQ(r.inputs[2].location, REFLECT_NO_LOCATION);

    ASSERT_EQ(r.outputs.size(), 3u);
    EXPECT_EQ(r.outputs[1].name, "out_index");
    EXPECT_EQ(r.outputs[1].location, 1u);
    EXPECT_TRUE(r.outputs[1].flat);
    EXPECT_FALSE(r.outputs[0].flat);
    EXPECT_EQ(r.outputs[2].built_in, 0);  // the per-vertex block, led by Position
}

TEST(Reflection, FragmentModuleSortsDescriptorsByKind) {
    Shader_Reflection r = reflect_module("reflect.frag");
    EXPECT_EQ(r.stage, static_cast<uint32_t>(VK_SHADER_STAGE_FRAGMENT_BIT));
    // Two combined image samplers in set 0 and a separate image in set 1.
    ASSERT_EQ(r.textures.size(), 3u);
    // Combined and separate images share this list, and the indices rely on set 0 coming before
    // set 1.
    EXPECT_EQ(r.textures[0].name, "albedo");
    EXPECT_EQ(r.textures[0].set, 0u);
    EXPECT_EQ(r.textures[0].binding, 1u);
    EXPECT_EQ(r.textures[0].dimension, Spv_Dim::Dim_2D);
    EXPECT_EQ(r.textures[0].array_length, 0u);
    EXPECT_EQ(r.textures[1].name, "sky");
    EXPECT_EQ(r.textures[1].dimension, Spv_Dim::Cube);
    // An array of four descriptors is one entry with a length, whereas the single albedo above has
    // length 0.
    EXPECT_EQ(r.textures[1].array_length, 4u);
    EXPECT_FALSE(r.textures[1].multisampled);
    EXPECT_EQ(r.textures[2].name, "volume");
    EXPECT_EQ(r.textures[2].set, 1u);
    EXPECT_EQ(r.textures[2].dimension, Spv_Dim::Dim_3D);

    // Only the separate sampler belongs here. The samplers inside combined images are counted
    // once, under textures.
    ASSERT_EQ(r.samplers.size(), 1u);
    EXPECT_EQ(r.samplers[0].name, "plain_sampler");
    EXPECT_EQ(r.samplers[0].set, 1u);
    EXPECT_EQ(r.samplers[0].binding, 1u);

    ASSERT_EQ(r.storage_images.size(), 1u);
    EXPECT_EQ(r.storage_images[0].set, 2u);
    EXPECT_EQ(r.storage_images[0].format, Spv_Image_Format::Rgba8);
    EXPECT_EQ(r.storage_images[0].access, 2u);
    EXPECT_TRUE(r.uniform_buffers.empty() && r.storage_buffers.empty() && r.push_constants.empty());
    // A lower bound is enough, as it is only there to make index 1 valid.
    ASSERT_GE(r.inputs.size(), 2u);
    EXPECT_TRUE(r.inputs[1].flat);
}

TEST(Reflection, ComputeModuleReportsAUnitWorkgroup) {
    Shader_Reflection r = reflect_module("reflect.comp");
    EXPECT_EQ(r.stage, static_cast<uint32_t>(VK_SHADER_STAGE_COMPUTE_BIT));
    // All three dimensions are 1 for this module, in contrast to the 0 of the vertex module.
    EXPECT_EQ(r.workgroup_size[0], 1u);
    EXPECT_EQ(r.workgroup_size[1], 1u);
    EXPECT_EQ(r.workgroup_size[2], 1u);
    ASSERT_EQ(r.storage_buffers.size(), 1u);
    EXPECT_EQ(r.storage_buffers[0].members[0].name, "values");
}

// Every descriptor, block and interface variable spirv-cross reports is
// found with the same placement, size and members.
TEST(Reflection, AgreesWithSpirvCrossOnEveryModule) {
    for (const char* name : {"reflect.vert", "reflect.frag", "reflect.comp", "draw.frag"}) {
        SCOPED_TRACE(name);
        Shader_Reflection r = reflect_module(name);
        json j = cross_reflection(name);
        // Finds blocks by set and binding, so the two lists may be ordered differently. A key
        // missing from the JSON counts as an empty list, and then ours has to be empty too.
        auto check_blocks = [&](const char* key, const std::vector<Reflected_Buffer>& ours) {
            size_t count = 0;
            for (const json& block : j.value(key, json::array())) {
                ++count;
                auto it = std::find_if(ours.begin(), ours.end(), [&](const Reflected_Buffer& b) {
                    return b.set == block["set"].get<uint32_t>() && b.binding == block["binding"].get<uint32_t>();
                });
                // Must be fatal because the iterator is dereferenced next. It leaves only the
                // lambda, so the checks after this call still run.
                ASSERT_NE(it, ours.end()) << block.dump();
                EXPECT_EQ(it->size, block["block_size"].get<uint32_t>());
                // A block entry gives just the name of its type; the members are listed under that
                // name in the separate types table.
                const json& members = j["types"][block["type"].get<std::string>()]["members"];
                ASSERT_EQ(it->members.size(), members.size());
                for (size_t m = 0; m < members.size(); ++m) {
                    EXPECT_EQ(it->members[m].name, members[m]["name"].get<std::string>());
                    EXPECT_EQ(it->members[m].offset, members[m]["offset"].get<uint32_t>());
                }
            }
            // The loop shows that nothing is missing from ours; equal counts show that nothing was
            // added.
            EXPECT_EQ(count, ours.size()) << key;
        };
        check_blocks("ubos", r.uniform_buffers);
        check_blocks("ssbos", r.storage_buffers);

        // Takes several keys because one of our lists may cover two of theirs. For reflect.frag,
        // two combined textures and one separate image add up to our three, so the count is
        // compared after all keys are done.
        auto check_bindings = [&](std::initializer_list<const char*> keys, const auto& ours) {
            size_t count = 0;
            for (const char* key : keys) {
                for (const json& d : j.value(key, json::array())) {
                    ++count;
                    auto it = std::find_if(ours.begin(), ours.end(), [&](const auto& o) {
                        return o.set == d["set"].template get<uint32_t>() &&
                               o.binding == d["binding"].template get<uint32_t>();
                    });
                    ASSERT_NE(it, ours.end()) << d.dump();
                    EXPECT_EQ(it->name, d["name"].template get<std::string>());
                }
            }
            EXPECT_EQ(count, ours.size());
        };
        check_bindings({"textures", "separate_images"}, r.textures);
        check_bindings({"separate_samplers"}, r.samplers);
        check_bindings({"images"}, r.storage_images);

        // Matches by name and leaves the counts alone, since our lists also hold built-ins, such
        // as the third input of reflect.vert.
        auto check_interface = [&](const char* key, const std::vector<Reflected_Interface_Variable>& ours) {
            for (const json& v : j.value(key, json::array())) {
                auto it = std::find_if(ours.begin(), ours.end(), [&](const Reflected_Interface_Variable& o) {
                    return o.name == v["name"].get<std::string>();
                });
                ASSERT_NE(it, ours.end()) << v.dump();
                EXPECT_EQ(it->location, v["location"].get<uint32_t>());
            }
        };
        check_interface("inputs", r.inputs);
        check_interface("outputs", r.outputs);

        // Push constant blocks have no set or binding to search by, so they are compared by
        // position, and so are the specialization constants below.
        const json push = j.value("push_constants", json::array());
        ASSERT_EQ(push.size(), r.push_constants.size());
        for (size_t i = 0; i < push.size(); ++i) {
            const json& members = j["types"][push[i]["type"].get<std::string>()]["members"];
            ASSERT_EQ(members.size(), r.push_constants[i].members.size());
            for (size_t m = 0; m < members.size(); ++m)
                EXPECT_EQ(r.push_constants[i].members[m].offset, members[m]["offset"].get<uint32_t>());
        }
        const json constants = j.value("specialization_constants", json::array());
        ASSERT_EQ(constants.size(), r.spec_constants.size());
        for (size_t i = 0; i < constants.size(); ++i)
            EXPECT_EQ(r.spec_constants[i].constant_id, constants[i]["id"].get<uint32_t>());
    }
}

TEST(Reflection, RefusesWhatIsNotSpirv) {
    std::vector<uint8_t> good = module_bytes("reflect.comp");
    std::vector<uint8_t> bad_magic = good;
    // Flipping all eight bits changes the byte whatever it was, and the size stays valid, so only
    // the magic number can be at fault.
    bad_magic[0] ^= 0xFF;
    // 40 bytes are ten whole words, beginning with the 5-word SPIR-V header. Size and magic number
    // therefore pass, and the failure has to come from the cut-off instructions.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 40);
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        Reflect_Result want;
    };
    // The ten-byte case keeps a correct magic number but is not a whole number of words, so it
    // must be reported as a size error. No bytes at all is a size error too, even though 0 is
    // divisible by 4.
    const std::vector<Case> cases = {
        {"ten bytes", std::vector<uint8_t>(good.begin(), good.begin() + 10), Reflect_Result::Spirv_Invalid_Code_Size},
        {"no bytes", {}, Reflect_Result::Spirv_Invalid_Code_Size},
        {"bad magic", bad_magic, Reflect_Result::Spirv_Invalid_Magic_Number},
        {"truncated", truncated, Reflect_Result::Parse_Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shader_Reflection r = reflect_module("reflect.frag");  // a filled record to be cleared
        EXPECT_EQ(reflect(c.code.data(), c.code.size(), &r), c.want);
        // Stage, entry point and lists must all be empty again, so a caller that reuses a record
        // cannot mistake the previous module's data for a result.
        EXPECT_EQ(r.stage, 0u);
        EXPECT_TRUE(r.entry_point.empty());
        EXPECT_TRUE(r.textures.empty() && r.inputs.empty() && r.outputs.empty());
    }
}

}  // namespace
