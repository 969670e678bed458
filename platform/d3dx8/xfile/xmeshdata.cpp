/*
 * Turns X-file data objects into XMeshData. ReadXMesh decodes one Mesh object's laid-out bytes
 * through a bounds-checked cursor. It then reads the first normals, texture-coordinate and
 * material-list children, and checks every index against what it indexes. ReadAll opens a file or
 * memory block with MeshFileReading as the reading rule, so the parser keeps only the objects
 * these readers look at. Collect then walks each top-level object, descending through frames and
 * multiplying their matrices, so each mesh comes out with its world matrix. Failures found while
 * reading leave a message in the caller's error string when one is given.
 */
#include "d3dx8/xfile/xmeshdata.h"

#include <cstring>
#include <functional>
#include <map>

#include "d3dx8/xfile/xdocument.h"
#include "d3dx8/xfile/xfilebytes.h"

namespace xfile {
namespace {

// Reads the packed data of an object front to back; every read is checked.
class DataCursor {
public:
    DataCursor(const void* data, DWORD size) : m_data(static_cast<const BYTE*>(data)), m_size(size) {}
    bool Dword(DWORD* v) { return Raw(v, 4); }
    bool Float(float* v) { return Raw(v, 4); }
    // The laid-out data holds a char pointer where the template has a string, so a pointer's worth
    // of bytes is read; a null pointer becomes an empty string.
    bool String(std::string* s) {
        const char* p = nullptr;
        if (!Raw(&p, sizeof p)) return false;
        *s = p ? p : "";
        return true;
    }
    bool Vector(D3DVECTOR* v) { return Float(&v->x) && Float(&v->y) && Float(&v->z); }
    // Without alpha, three floats are read and alpha stays 1; with it, four floats are read.
    bool Colour(D3DCOLORVALUE* c, bool alpha) {
        c->a = 1;
        return Float(&c->r) && Float(&c->g) && Float(&c->b) && (!alpha || Float(&c->a));
    }
    // Counts are checked against the bytes left, so a count never drives a huge allocation.
    bool Count(DWORD* n, std::size_t minBytesEach) {
        return Dword(n) && std::uint64_t{*n} * minBytesEach <= m_size - m_pos;
    }

    // Fails without moving if fewer than n bytes remain.
    bool Skip(std::size_t n) {
        if (n > m_size - m_pos) return false;
        m_pos += n;
        return true;
    }

private:
    // Written as n > size - pos so the test cannot overflow. The position never passes the size,
    // so the subtraction never wraps, and on failure nothing is copied.
    bool Raw(void* out, std::size_t n) {
        if (n > m_size - m_pos) return false;
        std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    const BYTE* m_data;
    std::size_t m_size, m_pos = 0;
};

// Records the message when the caller passed a string and yields kMeshInvalidData, so a reader can
// return fail(...) in one step.
struct Fail {
    std::string* error;
    HRESULT operator()(const std::string& message) const {
        if (error) *error = message;
        return kMeshInvalidData;
    }
};

// One COM reference, released when it goes; Put() releases the old one before a new fill.
template <typename T> struct Ref {
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Moving takes over the reference and empties the source, so only one destructor releases it.
    Ref(Ref&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~Ref() { Reset(); }
    void Reset() {
        if (p) p->Release();
        p = nullptr;
    }
    // Serves as the out-parameter of GetNextObject in the loops below. Releasing first means each
    // child is released as the next is fetched, and the last one when the loop's Ref goes.
    T** Put() {
        Reset();
        return &p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    T* operator->() const { return p; }
};

// Points the cursor at the whole of an object's data (no member name); the cursor only reads the
// bytes and does not hold them.
HRESULT Cursor(IDirectXFileData* data, DataCursor* cursor) {
    DWORD size = 0;
    void* bytes = nullptr;
    const HRESULT hr = data->GetData(nullptr, &size, &bytes);
    if (FAILED(hr)) return hr;
    *cursor = DataCursor(bytes, size);
    return DXFILE_OK;
}

// Two walks over the faces: the first checks every count against the bytes left and sums the
// corners, so the second fills a list of exactly that size.
HRESULT ReadFaces(DataCursor& c, DWORD count, FaceList* faces) {
    // A copy does the checking pass, so c still sits at the first face count when the filling pass
    // starts.
    DataCursor counting = c;
    std::size_t corners = 0;
    for (DWORD f = 0; f < count; ++f) {
        DWORD n;
        // A triangle is its count 3 then three 4-byte indices, 16 bytes in all; any face whose
        // indices run past the end fails here, before anything is allocated.
        if (!counting.Count(&n, 4) || !counting.Skip(std::size_t{n} * 4)) return kMeshInvalidData;
        corners += n;
    }
    *faces = FaceList();
    // Reserving the summed corners lets Add extend the index run without reallocating.
    faces->Reserve(count, corners);
    for (DWORD f = 0; f < count; ++f) {
        DWORD n = 0;
        // These reads cannot fail: the first pass proved every count and index is present.
        c.Dword(&n);
        DWORD* index = faces->Add(n);
        for (DWORD k = 0; k < n; ++k) c.Dword(&index[k]);
    }
    return DXFILE_OK;
}

// Reads diffuse with alpha, power, then specular and emissive without alpha, in that order, then
// looks among the children for a texture name.
HRESULT ReadMaterial(IDirectXFileData* data, XMaterial* m, const Fail& fail) {
    DataCursor c(nullptr, 0);
    if (FAILED(Cursor(data, &c))) return fail("material data unreadable");
    if (!c.Colour(&m->diffuse, true) || !c.Float(&m->power) || !c.Colour(&m->specular, false) ||
        !c.Colour(&m->emissive, false))
        return fail("material data too short");
    // Only the first texture-name child is taken. Later ones and any child that is not a data
    // object, such as a reference, are skipped.
    for (Ref<IDirectXFileObject> child; SUCCEEDED(data->GetNextObject(child.Put()));) {
        Ref<IDirectXFileData> childData;
        if (FAILED(child->QueryInterface(IID_IDirectXFileData, childData.PutVoid()))) continue;
        const GUID* type = nullptr;
        childData->GetType(&type);
        if (*type != TID_D3DRMTextureFilename || !m->textureFilename.empty()) continue;
        DataCursor t(nullptr, 0);
        if (FAILED(Cursor(childData.p, &t)) || !t.String(&m->textureFilename))
            return fail("texture file name unreadable");
    }
    return DXFILE_OK;
}

// A child as data: a data object itself, or the object a reference names.
HRESULT AsData(IDirectXFileObject* child, IDirectXFileData** data) {
    // On success the caller gets the reference the query added; a reference child is resolved into
    // a new data object instead. A child that is neither gives DXFILEERR_BADOBJECT.
    if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(data)))) return DXFILE_OK;
    Ref<IDirectXFileDataReference> reference;
    if (FAILED(child->QueryInterface(IID_IDirectXFileDataReference, reference.PutVoid()))) return DXFILEERR_BADOBJECT;
    return reference->Resolve(data);
}

HRESULT ReadMaterialList(IDirectXFileData* data, XMeshData* mesh, const Fail& fail) {
    DataCursor c(nullptr, 0);
    DWORD materialCount, indexCount;
    // The index count is checked at 4 bytes each against what remains before the vector is sized
    // from it.
    if (FAILED(Cursor(data, &c)) || !c.Dword(&materialCount) || !c.Count(&indexCount, 4))
        return fail("material list too short");
    std::vector<DWORD> indices(indexCount);
    for (DWORD& i : indices)
        if (!c.Dword(&i)) return fail("material list too short");
    // Materials by the data they were read from: every reference to one object gets that
    // object's material, read once.
    std::map<const void*, std::shared_ptr<const XMaterial>> read;
    for (Ref<IDirectXFileObject> child; SUCCEEDED(data->GetNextObject(child.Put()));) {
        Ref<IDirectXFileData> material;
        if (FAILED(AsData(child.p, material.Put()))) return fail("material reference names no object");
        const GUID* type = nullptr;
        material->GetType(&type);
        if (*type != TID_D3DRMMaterial) continue;
        // Material children past the declared count are not read.
        if (mesh->materials.size() == materialCount) break;
        DWORD size = 0;
        void* bytes = nullptr;
        material->GetData(nullptr, &size, &bytes);
        // A reference resolves to a new FileData over the same object, so identical data addresses
        // mean the same material, whether written inline or referenced. An object with no data
        // (null bytes) is read each time, because every such object would share the one null key.
        std::shared_ptr<const XMaterial>& shared = read[bytes];
        if (!shared || !bytes) {
            XMaterial m;
            if (const HRESULT hr = ReadMaterial(material.p, &m, fail); FAILED(hr)) return hr;
            shared = std::make_shared<const XMaterial>(std::move(m));
        }
        mesh->materials.push_back(shared);
    }
    // Fewer material children than the declared count fails here.
    if (mesh->materials.size() != materialCount) return fail("material list names more materials than it holds");
    // A short list repeats its last index for the remaining faces.
    mesh->faceMaterials.assign(mesh->faces.size(), 0);
    for (std::size_t f = 0; f < mesh->faces.size(); ++f) {
        // With 4 faces and indices {2, 0}, the faces get 2, 0, 0, 0. With no indices every face
        // gets 0, which still needs at least one material.
        const DWORD index = indices.empty() ? 0 : indices[std::min(f, indices.size() - 1)];
        if (materialCount == 0 || index >= materialCount) return fail("face material index out of range");
        mesh->faceMaterials[f] = index;
    }
    return DXFILE_OK;
}

}  // namespace

// Builds into a local XMeshData and moves it out only at the end, so on any failure out stays the
// empty value set first.
HRESULT ReadXMesh(IDirectXFileData* data, XMeshData* out, std::string* error) {
    const Fail fail{error};
    *out = XMeshData{};
    // A null object fails without a message.
    if (!data) return DXFILEERR_BADVALUE;
    const GUID* type = nullptr;
    if (FAILED(data->GetType(&type)) || *type != TID_D3DRMMesh) return fail("not a mesh object");
    XMeshData mesh;
    DWORD nameLength = 0;
    // The first call asks for the length, terminator included, with 0 meaning unnamed. Assigning
    // from c_str() then stops at the first null, so the terminator is not kept.
    data->GetName(nullptr, &nameLength);
    if (nameLength) {
        std::string name(nameLength, '\0');
        data->GetName(name.data(), &nameLength);
        mesh.name = name.c_str();
    }

    DataCursor c(nullptr, 0);
    DWORD vertexCount, faceCount;
    // Each vertex takes 12 bytes, three floats.
    if (FAILED(Cursor(data, &c)) || !c.Count(&vertexCount, 12)) return fail("mesh vertices missing");
    mesh.positions.resize(vertexCount);
    for (D3DVECTOR& p : mesh.positions)
        if (!c.Vector(&p)) return fail("mesh vertices missing");
    if (!c.Count(&faceCount, 4) || FAILED(ReadFaces(c, faceCount, &mesh.faces))) return fail("mesh faces missing");
    // Checked once all faces are read: a face of fewer than three corners, or any index at or past
    // vertexCount, rejects the mesh.
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const FaceList::Face face = mesh.faces[f];
        if (face.size() < 3) return fail("mesh face with fewer than three corners");
        for (DWORD i : face)
            if (i >= vertexCount) return fail("mesh face index past the vertex count");
    }

    bool normals = false, coords = false, materials = false;
    // Only the first child of each of the three types is read; repeats and other types are
    // skipped. Every data child must still give its data, or the mesh fails.
    for (Ref<IDirectXFileObject> child; SUCCEEDED(data->GetNextObject(child.Put()));) {
        Ref<IDirectXFileData> childData;
        if (FAILED(child->QueryInterface(IID_IDirectXFileData, childData.PutVoid()))) continue;
        const GUID* childType = nullptr;
        childData->GetType(&childType);
        DataCursor d(nullptr, 0);
        if (FAILED(Cursor(childData.p, &d))) return fail("mesh child unreadable");
        if (*childType == TID_D3DRMMeshNormals && !normals) {
            normals = true;
            DWORD n, nFaces;
            if (!d.Count(&n, 12)) return fail("normals missing");
            mesh.normals.resize(n);
            for (D3DVECTOR& v : mesh.normals)
                if (!d.Vector(&v)) return fail("normals missing");
            if (!d.Count(&nFaces, 4) || FAILED(ReadFaces(d, nFaces, &mesh.normalFaces)))
                return fail("normal faces missing");
            // Normal faces must match the faces one for one and corner for corner. For example, a
            // quad needs a four-index normal face, each index below the normal count.
            if (nFaces != faceCount) return fail("normal face count differs from the face count");
            for (std::size_t f = 0; f < nFaces; ++f) {
                if (mesh.normalFaces[f].size() != mesh.faces[f].size())
                    return fail("normal face corners differ from the face");
                for (DWORD i : mesh.normalFaces[f])
                    if (i >= n) return fail("normal index past the normal count");
            }
        } else if (*childType == TID_D3DRMMeshTextureCoords && !coords) {
            coords = true;
            DWORD n;
            if (!d.Count(&n, 8)) return fail("texture coordinates missing");
            // Coordinates are 8 bytes each (u, v) and must number exactly as the vertices.
            if (n != vertexCount) return fail("texture coordinate count differs from the vertex count");
            mesh.texCoords.resize(n);
            for (auto& uv : mesh.texCoords)
                if (!d.Float(&uv[0]) || !d.Float(&uv[1])) return fail("texture coordinates missing");
        } else if (*childType == TID_D3DRMMeshMaterialList && !materials) {
            materials = true;
            // Faces are read before any child, so the material list can size faceMaterials from
            // them.
            if (const HRESULT hr = ReadMaterialList(childData.p, &mesh, fail); FAILED(hr)) return hr;
        }
    }
    *out = std::move(mesh);
    return DXFILE_OK;
}

namespace {

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// Row-major product r = a·b. With row vectors, a point transformed by r goes through a first, then
// b.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// A frame's meshes are placed by its own matrix, then by its parents' (local x parent).
HRESULT Collect(IDirectXFileData* data, const D3DMATRIX& parent, std::vector<XMeshInFile>* out, const Fail& fail,
                int depth) {
    // Caps frame nesting at 128 levels, so the recursion below stays bounded.
    if (depth > 128) return fail("frames nested too deeply");
    const GUID* type = nullptr;
    if (FAILED(data->GetType(&type))) return fail("object without type");
    // A mesh is placed by the matrix built so far; for a top-level mesh that is the identity.
    if (*type == TID_D3DRMMesh) {
        XMeshInFile m{{}, parent};
        if (const HRESULT hr = ReadXMesh(data, &m.mesh, fail.error); FAILED(hr)) return hr;
        out->push_back(std::move(m));
        return DXFILE_OK;
    }
    // Objects of other types, and whatever they hold, are ignored.
    if (*type != TID_D3DRMFrame) return DXFILE_OK;
    D3DMATRIX local = Identity();
    // Children are held until all have been seen, so a matrix that comes after a mesh or sub-frame
    // still applies to it. Each matrix child overwrites local, so the last one counts.
    std::vector<Ref<IDirectXFileData>> children;
    for (Ref<IDirectXFileObject> child; SUCCEEDED(data->GetNextObject(child.Put()));) {
        Ref<IDirectXFileData> childData;
        if (FAILED(child->QueryInterface(IID_IDirectXFileData, childData.PutVoid()))) continue;
        const GUID* childType = nullptr;
        childData->GetType(&childType);
        if (*childType == TID_D3DRMFrameTransformMatrix) {
            DWORD size = 0;
            void* bytes = nullptr;
            if (FAILED(childData->GetData(nullptr, &size, &bytes)) || size < sizeof(float) * 16)
                return fail("frame matrix too short");
            // Sixteen floats in row order, over the identity.
            std::memcpy(local.m, bytes, sizeof(float) * 16);
            continue;
        }
        children.emplace_back();
        // Swapping hands the reference to the vector without an extra AddRef or Release.
        std::swap(children.back().p, childData.p);
    }
    // A frame translating by (1,0,0) inside one translating by (0,2,0) places its meshes at
    // (1,2,0).
    const D3DMATRIX world = Multiply(local, parent);
    for (auto& child : children)
        if (const HRESULT hr = Collect(child.p, world, out, fail, depth + 1); FAILED(hr)) return hr;
    return DXFILE_OK;
}

// What the readers above look at: meshes at the top and in frames, with each mesh's first normals,
// coordinates and material list; frame matrices; materials wherever they are (a list may name any
// of them) with their texture names. The data of everything else is not kept.
enum MeshReading : Reading { kFrameReading = kFileReading + 1, kMeshReading, kMaterialReading, kLeafReading };

// The parser calls this for each object. parent is the reading of the enclosing object, and
// firstOfType says no earlier sibling had this type. Materials are kept at any level, since a list
// may reference any of them.
Reading MeshFileReading(Reading parent, const GUID& type, bool firstOfType) {
    if (type == TID_D3DRMMaterial) return kMaterialReading;
    switch (parent) {
        case kFileReading:
        case kFrameReading:
            if (type == TID_D3DRMMesh) return kMeshReading;
            if (type == TID_D3DRMFrame) return kFrameReading;
            // A matrix is kept only inside a frame, where Collect reads it.
            if (type == TID_D3DRMFrameTransformMatrix && parent == kFrameReading) return kLeafReading;
            return kUnread;
        case kMeshReading:
            // Only the first of each type is kept, matching what ReadXMesh reads.
            if (!firstOfType) return kUnread;
            if (type == TID_D3DRMMeshNormals || type == TID_D3DRMMeshTextureCoords || type == TID_D3DRMMeshMaterialList)
                return kLeafReading;
            return kUnread;
        case kMaterialReading: return type == TID_D3DRMTextureFilename ? kLeafReading : kUnread;
        default: return kUnread;
    }
}

// Each top-level object starts from the identity. On the first failure everything gathered is
// dropped, so the caller never sees a partial list.
HRESULT ReadAll(void* source, DXFILELOADOPTIONS options, std::vector<XMeshInFile>* out, std::string* error) {
    const Fail fail{error};
    out->clear();
    Ref<IDirectXFileEnumObject> enumObject;
    if (const HRESULT hr = OpenXFile(source, options, MeshFileReading, enumObject.Put()); FAILED(hr)) {
        if (error) *error = DescribeXFileError(hr);
        return hr;
    }
    for (Ref<IDirectXFileData> data; SUCCEEDED(enumObject->GetNextDataObject(data.Put()));)
        if (const HRESULT hr = Collect(data.p, Identity(), out, fail, 0); FAILED(hr)) {
            out->clear();
            return hr;
        }
    return DXFILE_OK;
}

}  // namespace

const char* DescribeXFileError(HRESULT hr) {
    switch (hr) {
        case DXFILEERR_FILENOTFOUND: return "file not found";
        case kXFileTooLarge: return "X file larger than any mesh file";
        case DXFILEERR_BADFILETYPE: return "not an X file";
        case DXFILEERR_BADFILEVERSION: return "X file of an unknown version";
        case DXFILEERR_BADFILEFLOATSIZE: return "X file with an unknown real size";
        case DXFILEERR_BADFILECOMPRESSIONTYPE: return "compressed X files are not read";
        case DXFILEERR_BADFILE: return "X file holds more objects than any mesh needs";
        case DXFILEERR_PARSEERROR: return "X file does not parse";
        case DXFILEERR_NOTEMPLATE: return "X file names a template it does not declare first";
        case DXFILEERR_BADTYPE: return "X file template reuses another template's identifier with other members";
        case DXFILEERR_BADARRAYSIZE: return "X file array larger than the data it holds";
        case DXFILEERR_BADVALUE: return "X file value of the wrong kind or out of range";
        case DXFILEERR_NOMOREDATA: return "X file object holds too few values";
        case DXFILEERR_BADDATAREFERENCE: return "X file reference is malformed";
        default: return "not a readable X file";
    }
}

HRESULT ReadXMeshesFromFile(const char* fileName, std::vector<XMeshInFile>* out, std::string* error) {
    // The source travels as a plain pointer, and the path is only read through it.
    return ReadAll(const_cast<char*>(fileName), DXFILELOAD_FROMFILE, out, error);
}

HRESULT ReadXMeshesFromMemory(const void* data, DWORD size, std::vector<XMeshInFile>* out, std::string* error) {
    // Wraps the caller's bytes without copying them; parsing and reading both finish within this
    // call.
    DXFILELOADMEMORY memory{const_cast<void*>(data), size};
    return ReadAll(&memory, DXFILELOAD_FROMMEMORY, out, error);
}

}  // namespace xfile
