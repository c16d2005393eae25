// Reflection over SPIRV-Cross's C interface. Descriptors are listed in
// (set, binding) order within each kind.
#include "pipeline_reflection.h"

#include "log.h"

#include <spirv_cross_c.h>

#include <algorithm>
#include <cstring>
#include <vulkan/vulkan.h>

namespace ovk {

namespace {

// Compared with the first word as the host reads it, so a module stored in the opposite byte order
// fails the check too; nothing here swaps bytes.
constexpr uint32_t SPIRV_MAGIC = 0x07230203u;

// Thin view of a SPIRV-Cross compiler that it does not own. The compiler, and the types and
// strings obtained through it, belong to the context created in reflect() and die with it.
struct Reflector {
    spvc_compiler compiler = nullptr;

    spvc_type type(spvc_type_id id) const { return spvc_compiler_get_type_handle(compiler, id); }

    // Prefers the name the module gives the variable, then the resource's own name, then an empty
    // string. For a block declared as "uniform Camera { ... } cam" this gives "cam"; without an
    // instance name the variable is nameless and the fallback "Camera" is used.
    std::string name_of(spvc_variable_id id, const char* fallback) const {
        const char* n = spvc_compiler_get_name(compiler, id);
        return n && n[0] ? n : (fallback ? fallback : "");
    }

    // SPIRV-Cross returns 0 for a decoration that is absent, so a resource without a set or
    // binding is recorded at 0. Where absent and 0 must differ, call has() first, as
    // interface_variable() does for locations.
    uint32_t decoration(spvc_variable_id id, SpvDecoration d) const {
        return spvc_compiler_get_decoration(compiler, id, d);
    }
    bool has(spvc_variable_id id, SpvDecoration d) const {
        return spvc_compiler_has_decoration(compiler, id, d) != SPVC_FALSE;
    }
};

// Integer widths collapse into Int or UInt, and 16-bit and 32-bit floats both become Float; only
// 64-bit floats stay apart. Booleans, images and samplers fall to Other.
Reflected_Base_Type base_type_of(spvc_type t) {
    switch (spvc_type_get_basetype(t)) {
    case SPVC_BASETYPE_INT8:
    case SPVC_BASETYPE_INT16:
    case SPVC_BASETYPE_INT32:
    case SPVC_BASETYPE_INT64: return Reflected_Base_Type::Int;
    case SPVC_BASETYPE_UINT8:
    case SPVC_BASETYPE_UINT16:
    case SPVC_BASETYPE_UINT32:
    case SPVC_BASETYPE_UINT64: return Reflected_Base_Type::UInt;
    case SPVC_BASETYPE_FP16:
    case SPVC_BASETYPE_FP32: return Reflected_Base_Type::Float;
    case SPVC_BASETYPE_FP64: return Reflected_Base_Type::Double;
    case SPVC_BASETYPE_STRUCT: return Reflected_Base_Type::Struct;
    default: return Reflected_Base_Type::Other;
    }
}

// Rows, columns and first array dimension, by the vector-first rule: a
// vector (or a matrix, whose columns are vectors) gives its component count
// as rows and one column.
template <typename T>
void fill_shape(spvc_type t, T* out) {
    out->base_type = base_type_of(t);
    const unsigned vector = spvc_type_get_vector_size(t);
    const unsigned columns = spvc_type_get_columns(t);
    // The vector size is tested first, so a float gives 1x1, a vec3 gives 3x1 and a mat4 gives
    // 4x1, the same shape as a vec4. For block members the byte size still separates them: 64
    // against 16.
    if (vector > 1) {
        out->rows = vector;
        out->columns = 1;
    } else if (columns > 1) {
        out->rows = vector;
        out->columns = columns;
    } else {
        out->rows = 1;
        out->columns = 1;
    }
    // Zero means "not an array", and a runtime-sized array also reports 0. For float a[2][3] the
    // library stores the dimensions as 3, 2, so index dims - 1 yields 2.
    out->array_length = 0;
    const unsigned dims = spvc_type_get_num_array_dimensions(t);
    // The outermost (first written) dimension is stored last.
    if (dims > 0) out->array_length = spvc_type_get_array_dimension(t, dims - 1);
}

// The array rule of fill_shape() for resources that need no shape. Pass the variable's full type:
// the base type has its arrays stripped and would give 0 here.
uint32_t array_length_of(spvc_type t) {
    const unsigned dims = spvc_type_get_num_array_dimensions(t);
    return dims > 0 ? spvc_type_get_array_dimension(t, dims - 1) : 0;
}

// Lists one level only: a nested struct appears as a single member of base type Struct and its own
// members are not visited. struct_id must be the base type id of the block, because member names
// and offsets are attached to the struct type itself.
std::vector<Reflected_Member> members_of(const Reflector& r, spvc_type_id struct_id) {
    std::vector<Reflected_Member> members;
    spvc_type st = r.type(struct_id);
    const unsigned count = spvc_type_get_num_member_types(st);
    for (unsigned i = 0; i < count; ++i) {
        Reflected_Member m;
        const char* n = spvc_compiler_get_member_name(r.compiler, struct_id, i);
        m.name = n ? n : "";
        // The calls for offset and size are not checked for errors; a failed call leaves the zero
        // set here. A trailing runtime array has a declared size of 0, as its length is unknown to
        // the module.
        unsigned offset = 0;
        spvc_compiler_type_struct_member_offset(r.compiler, st, i, &offset);
        m.offset = offset;
        size_t size = 0;
        spvc_compiler_get_declared_struct_member_size(r.compiler, st, i, &size);
        m.size = static_cast<uint32_t>(size);
        fill_shape(r.type(spvc_type_get_member_type(st, i)), &m);
        members.push_back(std::move(m));
    }
    return members;
}

// The size runs to the end of the last member without tail padding: a vec4 followed by a float
// gives 20, not 32. A trailing runtime array adds nothing, so a uint at 0 followed by float data[]
// at 4 gives 4.
uint32_t struct_size(const Reflector& r, spvc_type_id struct_id) {
    size_t size = 0;
    spvc_compiler_get_declared_struct_size(r.compiler, r.type(struct_id), &size);
    return static_cast<uint32_t>(size);
}

// A decoration that holds for the block: on the variable, or on every member.
bool block_has(const Reflector& r, const spvc_reflected_resource& res, SpvDecoration d) {
    if (r.has(res.id, d)) return true;
    const SpvDecoration* decorations = nullptr;
    size_t count = 0;
    // The library returns the decorations common to all members, so a single writable member is
    // enough to keep a block from counting as read-only. The test on the variable alone would miss
    // blocks whose compiler marks the members instead.
    if (spvc_compiler_get_buffer_block_decorations(r.compiler, res.id, &decorations, &count) == SPVC_SUCCESS)
        for (size_t i = 0; i < count; ++i)
            if (decorations[i] == d) return true;
    return false;
}

const spvc_reflected_resource* resources_of(spvc_resources resources, spvc_resource_type type, size_t* count) {
    const spvc_reflected_resource* list = nullptr;
    *count = 0;
    // A failed query yields a count of 0, so callers can loop without checking the list pointer.
    // The list stays valid until the context is destroyed.
    if (spvc_resources_get_resource_list_for_type(resources, type, &list, count) != SPVC_SUCCESS) *count = 0;
    return list;
}

// The cast needs Spv_Dim to use SPIR-V's own numbering for 0 to 6. A value beyond that range is
// reported as 2D; callers drop buffer images before they get here.
Spv_Dim dim_of(spvc_type t) {
    const SpvDim d = spvc_type_get_image_dimension(t);
    return static_cast<int>(d) >= 0 && static_cast<int>(d) <= 6 ? static_cast<Spv_Dim>(d) : Spv_Dim::Dim_2D;
}

// Being stable, the sort leaves entries that share a set and binding in the order they were added.
// For textures that puts combined image samplers ahead of separate images.
template <typename T>
void sort_by_binding(std::vector<T>& v) {
    std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) {
        return a.set != b.set ? a.set < b.set : a.binding < b.binding;
    });
}

// Builds the record for both buffer kinds. Size and members come from base_type_id, the block
// struct without its array, so an array of blocks is described by one element.
Reflected_Buffer buffer_of(const Reflector& r, const spvc_reflected_resource& res, bool storage) {
    Reflected_Buffer b;
    b.name = r.name_of(res.id, res.name);
    b.set = r.decoration(res.id, SpvDecorationDescriptorSet);
    b.binding = r.decoration(res.id, SpvDecorationBinding);
    b.size = struct_size(r, res.base_type_id);
    if (storage) {
        b.read_only = block_has(r, res, SpvDecorationNonWritable);
        b.write_only = block_has(r, res, SpvDecorationNonReadable);
    }
    b.members = members_of(r, res.base_type_id);
    return b;
}

// Fills one list per descriptor kind, then sorts each. Only the kinds queried below are recorded;
// a subpass input or an acceleration structure, for instance, leaves no entry.
void extract_descriptor_resources(const Reflector& r, spvc_resources resources, Shader_Reflection* out) {
    size_t n = 0;
    const spvc_reflected_resource* list = resources_of(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &n);
    for (size_t i = 0; i < n; ++i) out->uniform_buffers.push_back(buffer_of(r, list[i], false));
    list = resources_of(resources, SPVC_RESOURCE_TYPE_STORAGE_BUFFER, &n);
    for (size_t i = 0; i < n; ++i) out->storage_buffers.push_back(buffer_of(r, list[i], true));

    // Combined image samplers and separate images share the textures list, and the record filled
    // here does not say which of the two an entry was.
    for (spvc_resource_type kind : {SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE}) {
        list = resources_of(resources, kind, &n);
        for (size_t i = 0; i < n; ++i) {
            spvc_type image = r.type(list[i].base_type_id);
            if (spvc_type_get_image_dimension(image) == SpvDimBuffer) continue;  // texel buffers are not recorded
            Reflected_Texture t;
            t.name = r.name_of(list[i].id, list[i].name);
            t.set = r.decoration(list[i].id, SpvDecorationDescriptorSet);
            t.binding = r.decoration(list[i].id, SpvDecorationBinding);
            t.dimension = dim_of(image);
            t.multisampled = spvc_type_get_image_multisampled(image) != SPVC_FALSE;
            // Uses type_id, which keeps the array, whereas the image properties above come from
            // base_type_id. A texture2D t[8] gives 8, a single texture 0.
            t.array_length = array_length_of(r.type(list[i].type_id));
            out->textures.push_back(std::move(t));
        }
    }
    list = resources_of(resources, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, &n);
    for (size_t i = 0; i < n; ++i) {
        Reflected_Sampler s;
        s.name = r.name_of(list[i].id, list[i].name);
        s.set = r.decoration(list[i].id, SpvDecorationDescriptorSet);
        s.binding = r.decoration(list[i].id, SpvDecorationBinding);
        out->samplers.push_back(std::move(s));
    }
    list = resources_of(resources, SPVC_RESOURCE_TYPE_STORAGE_IMAGE, &n);
    for (size_t i = 0; i < n; ++i) {
        spvc_type image = r.type(list[i].base_type_id);
        if (spvc_type_get_image_dimension(image) == SpvDimBuffer) continue;
        Reflected_Storage_Image s;
        s.name = r.name_of(list[i].id, list[i].name);
        s.set = r.decoration(list[i].id, SpvDecorationDescriptorSet);
        s.binding = r.decoration(list[i].id, SpvDecorationBinding);
        s.dimension = dim_of(image);
        const int format = static_cast<int>(spvc_type_get_image_storage_format(image));
        // Only SPIR-V format numbers 0 to 5 are carried over. Anything else, such as R32ui with
        // number 33, becomes Unknown, so Unknown does not prove that the shader left the format
        // out.
        s.format = format >= 0 && format <= 5 ? static_cast<Spv_Image_Format>(format) : Spv_Image_Format::Unknown;
        out->storage_images.push_back(std::move(s));
    }
    // Sorting waits until every list is full; textures are gathered in two passes and have to be
    // ordered across both.
    sort_by_binding(out->uniform_buffers);
    sort_by_binding(out->storage_buffers);
    sort_by_binding(out->textures);
    sort_by_binding(out->samplers);
    sort_by_binding(out->storage_images);
}

Reflected_Interface_Variable interface_variable(const Reflector& r, spvc_variable_id id, const char* name,
                                                spvc_type_id type_id) {
    Reflected_Interface_Variable v;
    v.name = r.name_of(id, name);
    // Without the check a missing location would read as 0, which is a valid location; the record
    // keeps its default instead.
    if (r.has(id, SpvDecorationLocation)) v.location = r.decoration(id, SpvDecorationLocation);
    fill_shape(r.type(type_id), &v);
    v.flat = r.has(id, SpvDecorationFlat);
    return v;
}

void extract_interface_variables(const Reflector& r, spvc_resources resources, bool inputs,
                                 std::vector<Reflected_Interface_Variable>* out) {
    size_t n = 0;
    const spvc_reflected_resource* list =
        resources_of(resources, inputs ? SPVC_RESOURCE_TYPE_STAGE_INPUT : SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &n);
    for (size_t i = 0; i < n; ++i) out->push_back(interface_variable(r, list[i].id, list[i].name, list[i].type_id));
    // Sorted before the built-ins are appended, so located variables come first and built-ins
    // follow in the library's order.
    std::stable_sort(out->begin(), out->end(), [](const auto& a, const auto& b) { return a.location < b.location; });

    // Built-ins: one entry per variable (a block such as the per-vertex
    // outputs lists its first built-in member).
    const spvc_reflected_builtin_resource* builtins = nullptr;
    size_t count = 0;
    if (spvc_resources_get_builtin_resource_list_for_type(
            resources, inputs ? SPVC_BUILTIN_RESOURCE_TYPE_STAGE_INPUT : SPVC_BUILTIN_RESOURCE_TYPE_STAGE_OUTPUT,
            &builtins, &count) != SPVC_SUCCESS)
        count = 0;
    // The library returns one entry per built-in member, all carrying the variable's id. A block
    // with Position, PointSize, ClipDistance and CullDistance comes back as four entries, of which
    // only the first is kept.
    std::vector<spvc_variable_id> seen;
    for (size_t i = 0; i < count; ++i) {
        const spvc_reflected_resource& res = builtins[i].resource;
        if (std::find(seen.begin(), seen.end(), res.id) != seen.end()) continue;
        seen.push_back(res.id);
        Reflected_Interface_Variable v = interface_variable(r, res.id, res.name, res.type_id);
        // Overrides whatever interface_variable() set, so a built-in can be told from a located
        // variable by this value, and built_in then holds the SPIR-V built-in number.
        v.location = REFLECT_NO_LOCATION;
        v.built_in = static_cast<int32_t>(builtins[i].builtin);
        out->push_back(std::move(v));
    }
}

// Records the byte range each block really occupies, not the range from 0. A block whose only
// member is a vec4 at offset 64 has a declared size of 80 and is recorded as offset 64, size 16.
void extract_push_constants(const Reflector& r, spvc_resources resources, Shader_Reflection* out) {
    size_t n = 0;
    const spvc_reflected_resource* list = resources_of(resources, SPVC_RESOURCE_TYPE_PUSH_CONSTANT, &n);
    for (size_t i = 0; i < n; ++i) {
        Reflected_Push_Constant p;
        p.name = r.name_of(list[i].id, list[i].name);
        p.members = members_of(r, list[i].base_type_id);
        uint32_t first = 0;
        if (!p.members.empty()) {
            first = p.members[0].offset;
            // Takes the minimum over all members because SPIR-V does not require them to be
            // declared in offset order.
            for (const Reflected_Member& m : p.members) first = std::min(first, m.offset);
        }
        const uint32_t end = struct_size(r, list[i].base_type_id);
        p.offset = first;
        // The comparison guards the unsigned subtraction: if the size query failed, end is 0 and a
        // first offset of 64 would otherwise wrap to a huge size.
        p.size = end > first ? end - first : 0;
        out->push_constants.push_back(std::move(p));
    }
}

void extract_spec_constants(const Reflector& r, Shader_Reflection* out) {
    const spvc_specialization_constant* constants = nullptr;
    size_t n = 0;
    if (spvc_compiler_get_specialization_constants(r.compiler, &constants, &n) != SPVC_SUCCESS) return;
    for (size_t i = 0; i < n; ++i) {
        Reflected_Spec_Constant c;
        // There is no resource name to fall back on here, so an unnamed constant gets an empty
        // name and is identified by constant_id alone.
        c.name = r.name_of(constants[i].id, nullptr);
        c.constant_id = constants[i].constant_id;
        out->spec_constants.push_back(std::move(c));
    }
}

// Maps the execution model to one Vulkan stage bit. Models without a case, such as Kernel, give 0,
// and reflect() still succeeds with that stage.
uint32_t stage_bit(SpvExecutionModel model) {
    switch (model) {
    case SpvExecutionModelVertex: return VK_SHADER_STAGE_VERTEX_BIT;
    case SpvExecutionModelTessellationControl: return VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    case SpvExecutionModelTessellationEvaluation: return VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
    case SpvExecutionModelGeometry: return VK_SHADER_STAGE_GEOMETRY_BIT;
    case SpvExecutionModelFragment: return VK_SHADER_STAGE_FRAGMENT_BIT;
    case SpvExecutionModelGLCompute: return VK_SHADER_STAGE_COMPUTE_BIT;
    case SpvExecutionModelTaskEXT: return VK_SHADER_STAGE_TASK_BIT_EXT;
    case SpvExecutionModelMeshEXT: return VK_SHADER_STAGE_MESH_BIT_EXT;
    case SpvExecutionModelRayGenerationKHR: return VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    case SpvExecutionModelAnyHitKHR: return VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    case SpvExecutionModelClosestHitKHR: return VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    case SpvExecutionModelMissKHR: return VK_SHADER_STAGE_MISS_BIT_KHR;
    case SpvExecutionModelIntersectionKHR: return VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
    case SpvExecutionModelCallableKHR: return VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    default: return 0;
    }
}

// Library errors go to the debug log only; the caller of reflect() learns of a failure through the
// returned code.
void quiet_errors(void*, const char* message) { VX_LOG_DEBUG("SPIR-V reflection: %s", message); }

}  // namespace

// Clears *out first and fills a local record that is moved over only on success, so after any
// failure the caller holds an empty reflection. out must not be null; code may be.
Reflect_Result reflect(const void* code, size_t size, Shader_Reflection* out) {
    *out = Shader_Reflection{};
    // SPIR-V is a stream of 32-bit words, so a size of 18 is rejected. Passing this test also
    // guarantees at least one word, which the magic number check reads.
    if (code == nullptr || size == 0 || size % 4 != 0) return Reflect_Result::Spirv_Invalid_Code_Size;
    // Copied into 4-byte aligned storage: the caller's bytes may be anywhere.
    std::vector<SpvId> words(size / 4);
    std::memcpy(words.data(), code, size);
    if (words[0] != SPIRV_MAGIC) return Reflect_Result::Spirv_Invalid_Magic_Number;

    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) return Reflect_Result::Alloc_Failed;
    spvc_context_set_error_callback(context, quiet_errors, nullptr);
    Reflect_Result result = Reflect_Result::Success;
    Shader_Reflection reflection;
    spvc_parsed_ir ir = nullptr;
    Reflector r;
    spvc_resources resources = nullptr;
    // The length is given in words, not bytes. Each later step runs only if the one before it
    // succeeded, and status keeps the first failure.
    spvc_result status = spvc_context_parse_spirv(context, words.data(), words.size(), &ir);
    if (status == SPVC_SUCCESS)
        status = spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                              &r.compiler);
    // Lists every resource the module declares, including those the entry point never uses.
    if (status == SPVC_SUCCESS) status = spvc_compiler_create_shader_resources(r.compiler, &resources);
    if (status != SPVC_SUCCESS) {
        result = status == SPVC_ERROR_OUT_OF_MEMORY ? Reflect_Result::Alloc_Failed : Reflect_Result::Parse_Failed;
    } else {
        const spvc_entry_point* entries = nullptr;
        size_t entry_count = 0;
        if (spvc_compiler_get_entry_points(r.compiler, &entries, &entry_count) == SPVC_SUCCESS && entry_count > 0)
            reflection.entry_point = entries[0].name ? entries[0].name : "";
        const SpvExecutionModel model = spvc_compiler_get_execution_model(r.compiler);
        reflection.stage = stage_bit(model);
        extract_descriptor_resources(r, resources, &reflection);
        extract_interface_variables(r, resources, true, &reflection.inputs);
        extract_interface_variables(r, resources, false, &reflection.outputs);
        extract_push_constants(r, resources, &reflection);
        extract_spec_constants(r, &reflection);
        if (model == SpvExecutionModelGLCompute) {
            reflection.workgroup_size[0] = reflection.workgroup_size[1] = reflection.workgroup_size[2] = 1;
        }
    }
    // Frees the compiler, the parsed module and every list and name obtained from them, on success
    // and failure alike. Whatever the reflection keeps must have been copied before this call.
    spvc_context_destroy(context);
    if (result == Reflect_Result::Success) *out = std::move(reflection);
    return result;
}

}  // namespace ovk
