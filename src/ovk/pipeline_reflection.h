// Reflection of a SPIR-V module into the layer's own records: descriptors by
// kind, interface variables, push-constant blocks and specialization
// constants. Serves the start-up shader sanity check; pipelines themselves
// take explicit layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovk {

// Result codes, numbered as the reflection library the records come from
// numbers them; parse errors other than the two size and magic checks are
// reported as Parse_Failed.
enum class Reflect_Result : int32_t {
    Success = 0,
    Not_Ready = 1,
    Parse_Failed = 2,
    Alloc_Failed = 3,
    Spirv_Invalid_Code_Size = 9,
    Spirv_Invalid_Magic_Number = 10,
};

enum class Reflected_Base_Type : uint8_t {
    Other = 0,  // booleans and anything not listed
    Int = 1,
    UInt = 2,
    Float = 3,  // any width but 64
    Double = 4,
    Struct = 5,
};

struct Reflected_Member {
    std::string name;
    uint32_t offset = 0;  // bytes from the block start
    uint32_t size = 0;
    Reflected_Base_Type base_type = Reflected_Base_Type::Other;
    uint32_t rows = 1;          // vector component count (also for matrices)
    uint32_t columns = 1;       // matrix columns when not a vector, else 1
    uint32_t array_length = 0;  // first dimension; 0 when not an array
};

struct Reflected_Buffer {
    std::string name;
    uint32_t set = 0;
    uint32_t binding = 0;
    uint32_t size = 0;        // declared byte size of the block
    bool read_only = false;   // storage buffers only
    bool write_only = false;  // storage buffers only
    std::vector<Reflected_Member> members;
};

enum class Spv_Dim : uint8_t {
    Dim_1D = 0,
    Dim_2D = 1,
    Dim_3D = 2,
    Cube = 3,
    Rect = 4,
    Buffer = 5,
    Subpass_Data = 6,
};

struct Reflected_Texture {
    std::string name;
    uint32_t set = 0;
    uint32_t binding = 0;
    Spv_Dim dimension = Spv_Dim::Dim_2D;
    uint64_t reserved = 0;  // always 0
    bool multisampled = false;
    uint32_t array_length = 0;  // 0 when the binding is not an array
};

struct Reflected_Sampler {
    std::string name;
    uint32_t set = 0;
    uint32_t binding = 0;
};

enum class Spv_Image_Format : uint8_t {
    Unknown = 0,
    Rgba32f = 1,
    Rgba16f = 2,
    R32f = 3,
    Rgba8 = 4,
    Rgba8Snorm = 5,
};

struct Reflected_Storage_Image {
    std::string name;
    uint32_t set = 0;
    uint32_t binding = 0;
    Spv_Dim dimension = Spv_Dim::Dim_2D;
    Spv_Image_Format format = Spv_Image_Format::Unknown;
    uint32_t access = 2;  // read and write
};

constexpr uint32_t REFLECT_NO_LOCATION = 0xFFFFFFFFu;

struct Reflected_Interface_Variable {
    std::string name;
    uint32_t location = REFLECT_NO_LOCATION;  // built-ins have none
    uint32_t reserved = 0;                    // always 0
    Reflected_Base_Type base_type = Reflected_Base_Type::Other;
    uint32_t rows = 1;
    uint32_t columns = 1;
    uint32_t array_length = 0;
    int32_t built_in = -1;  // the SPIR-V built-in number, -1 when not one
    bool flat = false;
};

struct Reflected_Push_Constant {
    std::string name;
    uint32_t offset = 0;  // of the first member
    uint32_t size = 0;    // from that offset to the end of the block
    std::vector<Reflected_Member> members;
};

struct Reflected_Spec_Constant {
    std::string name;
    uint32_t constant_id = 0;
    uint64_t default_value = 0;  // always 0
    Reflected_Base_Type base_type = Reflected_Base_Type::Float;
};

struct Shader_Reflection {
    uint32_t stage = 0;  // a Vulkan shader stage bit
    std::string entry_point;
    uint64_t source_language = 0;  // source information: nothing reads it
    std::string source_file;
    std::string source_text;
    std::vector<Reflected_Buffer> uniform_buffers;
    std::vector<Reflected_Texture> textures;
    std::vector<Reflected_Sampler> samplers;
    std::vector<Reflected_Storage_Image> storage_images;
    std::vector<Reflected_Buffer> storage_buffers;
    std::vector<Reflected_Interface_Variable> inputs;
    std::vector<Reflected_Interface_Variable> outputs;
    std::vector<Reflected_Push_Constant> push_constants;
    uint32_t workgroup_size[3] = {0, 0, 0};  // 1, 1, 1 for compute; not read from the module
    std::vector<Reflected_Spec_Constant> spec_constants;
};

// On failure the result is all empty and zero.
Reflect_Result reflect(const void* code, size_t size, Shader_Reflection* out);

}  // namespace ovk
