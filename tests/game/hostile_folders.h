// Files of hostile level folders, made in code: meshes whose cost is in how they are named or
// referenced, images that are small on disk and large in texels, sparse files of zeros, and the
// rock list that names them.
#pragma once

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace hostile {

inline void WriteFile(const std::filesystem::path& path, const std::string& strBytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << strBytes;
}

// An image of one bit per texel: black, a few hundred bytes on disk for millions of texels; or
// noise, which does not compress, for a file as large as its texels are many.
inline std::string Png(unsigned nWidth, unsigned nHeight, bool bNoise = false) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, nWidth, nHeight, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((nWidth + 7) / 8, 0);
    std::uint32_t nState = 12345;
    for (unsigned y = 0; y < nHeight; ++y) {
        if (bNoise)
            for (png_byte& b : row) b = static_cast<png_byte>((nState = nState * 1664525u + 1013904223u) >> 24);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A file of `nBytes` zeros that takes no disk: a hole.
inline bool WriteSparse(const std::filesystem::path& path, std::uintmax_t nBytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::error_code error;
    std::filesystem::resize_file(path, nBytes, error);
    return !error;
}

// A text X file of one mesh: its vertices, its faces (each a list of corners) and what follows
// them inside the mesh (texture coordinates, a material list).
inline std::string XMesh(const std::vector<float>& afVertices, const std::vector<std::vector<unsigned>>& faces,
                         const std::string& strAfter = "") {
    std::ostringstream x;
    x << "xof 0303txt 0032\nMesh {\n " << afVertices.size() / 3 << ";\n";
    for (std::size_t i = 0; i < afVertices.size(); i += 3)
        x << " " << afVertices[i] << ";" << afVertices[i + 1] << ";" << afVertices[i + 2] << ";"
          << (i + 3 < afVertices.size() ? "," : ";") << "\n";
    x << " " << faces.size() << ";\n";
    for (std::size_t f = 0; f < faces.size(); ++f) {
        x << " " << faces[f].size() << ";";
        for (std::size_t k = 0; k < faces[f].size(); ++k) x << (k ? "," : "") << faces[f][k];
        x << ";" << (f + 1 < faces.size() ? "," : ";") << "\n";
    }
    x << strAfter << "}\n";
    return x.str();
}

// One small triangle with texture coordinates: the cheapest mesh a rock can have.
inline std::string TriangleMesh() {
    return XMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}, " MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }\n");
}

// One polygon of `nCorners` corners over three vertices: a megabyte of text that is about as many
// triangles as it has corners.
inline std::string PolygonMesh(unsigned nCorners) {
    std::vector<unsigned> corners(nCorners);
    for (unsigned k = 0; k < nCorners; ++k) corners[k] = k % 3;
    return XMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {corners}, " MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }\n");
}

// One triangle whose material list names `nReferences` materials, each a reference to the one
// material declared before the mesh, whose texture name is `nNameBytes` letters long.
inline std::string ManyReferenceMesh(unsigned nReferences, std::size_t nNameBytes) {
    std::string strMaterial =
        "xof 0303txt 0032\nMaterial M { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;\n"
        " TextureFilename { \"" +
        std::string(nNameBytes, 'a') + "\"; }\n}\n";
    std::string strList = " MeshMaterialList { " + std::to_string(nReferences) + "; 1; 0;;\n";
    strList.reserve(strList.size() + 4 * std::size_t{nReferences} + 4);
    for (unsigned i = 0; i < nReferences; ++i) strList += "{M}\n";
    strList += " }\n";
    std::string strMesh = TriangleMesh();
    strMesh.insert(strMesh.size() - 2, strList);  // before the mesh's closing brace
    return strMaterial + strMesh.substr(std::string("xof 0303txt 0032\n").size());
}

// The level's rock file with `nRocks` rocks, rock i named by `fnNames(i)` ("mesh texture"),
// standing where the generated rocks stand (in turn); the spear and the diver as generated.
inline void WriteRocks(const std::filesystem::path& level, int nRocks, const std::function<std::string(int)>& fnNames) {
    std::ifstream in(level / "ladrillos.plt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    in.close();
    const std::size_t nGenerated = lines.size() - 3;  // the count, the rocks, the spear, the diver
    std::string out = std::to_string(nRocks) + "\n";
    for (int i = 0; i < nRocks; ++i) {
        std::istringstream record(lines[1 + static_cast<std::size_t>(i) % nGenerated]);
        std::string strMesh, strTexture, strRest;
        record >> strMesh >> strTexture;
        std::getline(record, strRest);
        out += fnNames(i) + strRest + "\n";
    }
    out += lines[lines.size() - 2] + "\n" + lines.back() + "\n";
    WriteFile(level / "ladrillos.plt", out);
}

}  // namespace hostile
