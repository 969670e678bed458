#include "d3dx8/texturecache.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <new>
#include <tuple>
#include <utility>

#include "d3d8/object.h"
#include "win32/loadsession.h"

namespace d3dx {

namespace {

// The GUID under which a file texture carries its entry's token.
constexpr GUID kFileTextureToken = {0x5a1e7c0d, 0x41b3, 0x4c6e, {0x9d, 0x2f, 0x6b, 0x17, 0xa4, 0x88, 0x03, 0xe1}};

// Our own textures only: anything else is never shared, as it could not be revived safely.
d3d8::RefObject* Counted(IDirect3DTexture8* texture) { return dynamic_cast<d3d8::RefObject*>(texture); }

struct Entry {
    IDirect3DTexture8* texture;  // no reference of its own: the entry goes with the texture's last one
    unsigned long long id;
    D3DXIMAGE_INFO info;
};

class Cache {
public:
    static Cache& Instance() {
        // Never destroyed: textures released during the program's exit still find it.
        static Cache* const cache = new Cache;
        return *cache;
    }

    IDirect3DTexture8* Find(const FileTextureKey& key, D3DXIMAGE_INFO* info) {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        // A texture whose last reference has gone is on its way out (its token takes the entry
        // out as soon as this lock is free): it is not handed out again, nor its count touched.
        d3d8::RefObject* counted = Counted(it->second.texture);
        if (!counted || !counted->TryPublicAddRef()) return nullptr;
        if (info) *info = it->second.info;
        return it->second.texture;
    }

    bool Charge(IDirect3DDevice8* device, const win32::FileIdentity& file, std::uint64_t texels, std::uint64_t* held,
                std::uint64_t* added) {
        std::lock_guard lock(mutex_);
        std::uint64_t& h = held_[device];
        std::multiset<std::uint64_t>& chains = charges_[{device, file}];
        const std::uint64_t largest = chains.empty() ? 0 : *chains.rbegin();
        const std::uint64_t extra = texels > largest ? texels - largest : 0;
        if (held) *held = h;
        if (added) *added = extra;
        if (extra > budget_ || h > budget_ - extra) {
            if (h == 0) held_.erase(device);
            if (chains.empty()) charges_.erase({device, file});
            return false;
        }
        chains.insert(texels);
        h += extra;
        return true;
    }

    void Discharge(IDirect3DDevice8* device, const win32::FileIdentity& file, std::uint64_t texels) {
        std::lock_guard lock(mutex_);
        const auto chains = charges_.find({device, file});
        if (chains == charges_.end()) return;
        const auto one = chains->second.find(texels);
        if (one == chains->second.end()) return;
        const std::uint64_t before = *chains->second.rbegin();
        chains->second.erase(one);
        const std::uint64_t after = chains->second.empty() ? 0 : *chains->second.rbegin();
        if (chains->second.empty()) charges_.erase(chains);
        const auto it = held_.find(device);
        if (it == held_.end()) return;
        it->second -= std::min(it->second, before - after);
        if (it->second == 0) held_.erase(it);
    }

    unsigned long long Enter(const FileTextureKey& key, IDirect3DTexture8* texture, const D3DXIMAGE_INFO& info) {
        std::lock_guard lock(mutex_);
        const unsigned long long id = ++lastId_;
        try {
            const auto [it, added] = entries_.emplace(key, Entry{texture, id, info});
            if (added) return id;
            // Two loads of one key that overlapped: the first stays the one handed out, unless
            // it is on its way out (its token's Leave then finds another id and keeps this entry).
            const d3d8::RefObject* old = Counted(it->second.texture);
            if (old && old->PublicCount() != 0) return 0;
            it->second = Entry{texture, id, info};
            return id;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }

    void Leave(const FileTextureKey& key, unsigned long long id, std::uint64_t texels) {
        {
            std::lock_guard lock(mutex_);
            const auto it = entries_.find(key);
            if (it != entries_.end() && it->second.id == id) entries_.erase(it);
        }
        Discharge(key.device, key.file, texels);
    }

    std::uint64_t Held(IDirect3DDevice8* device) {
        std::lock_guard lock(mutex_);
        const auto it = held_.find(device);
        return it == held_.end() ? 0 : it->second;
    }

    std::shared_ptr<const ImageFileVerdict> Recall(const win32::FileIdentity& file) {
        std::lock_guard lock(mutex_);
        const auto it = verdicts_.find(file);
        return it == verdicts_.end() ? nullptr : it->second;
    }

    void Remember(const win32::FileIdentity& file, std::shared_ptr<const ImageFileVerdict> verdict) {
        std::lock_guard lock(mutex_);
        if (verdicts_.size() >= kVerdictsKept) verdicts_.clear();
        try {
            verdicts_[file] = std::move(verdict);
        } catch (const std::bad_alloc&) {
        }
    }

    std::uint64_t Budget() {
        std::lock_guard lock(mutex_);
        return budget_;
    }

    std::uint64_t SetBudget(std::uint64_t texels) {
        std::lock_guard lock(mutex_);
        return std::exchange(budget_, texels);
    }

private:
    std::mutex mutex_;
    std::map<FileTextureKey, Entry> entries_;
    std::map<IDirect3DDevice8*, std::uint64_t> held_;
    // The chains of the live (or about to be made) textures of each file on each device: the
    // device holds the largest.
    std::map<std::pair<IDirect3DDevice8*, win32::FileIdentity>, std::multiset<std::uint64_t>> charges_;
    unsigned long long lastId_ = 0;
    // Outside a load: what the headers of the files looked at last said.
    static constexpr std::size_t kVerdictsKept = 1024;
    std::map<win32::FileIdentity, std::shared_ptr<const ImageFileVerdict>> verdicts_;
    std::uint64_t budget_ = kFileTextureTexelBudget;
};

// Held by the texture as private data; its last Release is the texture's.
class Token final : public IUnknown {
public:
    Token(const FileTextureKey& key, std::uint64_t texels) : key_(key), texels_(texels) {}

    // Shares the texture under the key; a texture the cache has no room to enter is not shared.
    void Enter(IDirect3DTexture8* texture, const D3DXIMAGE_INFO& info) {
        id_ = Cache::Instance().Enter(key_, texture, info);
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override {
        const ULONG left = --count_;
        if (left == 0) {
            Cache::Instance().Leave(key_, id_, texels_);
            delete this;
        }
        return left;
    }

private:
    ~Token() = default;

    FileTextureKey key_;
    unsigned long long id_ = 0;  // 0: not entered
    std::uint64_t texels_;
    std::atomic<ULONG> count_{1};
};

}  // namespace

bool FileTextureKey::operator<(const FileTextureKey& o) const {
    auto tie = [](const FileTextureKey& k) {
        return std::tie(k.device, k.file, k.width, k.height, k.levels, k.usage, k.format, k.pool, k.filter, k.mipFilter,
                        k.colorKey);
    };
    return tie(*this) < tie(o);
}

IDirect3DTexture8* FindFileTexture(const FileTextureKey& key, D3DXIMAGE_INFO* info) {
    return Cache::Instance().Find(key, info);
}

bool ChargeFileTexels(IDirect3DDevice8* device, const win32::FileIdentity& file, std::uint64_t texels,
                      std::uint64_t* held, std::uint64_t* added) {
    return Cache::Instance().Charge(device, file, texels, held, added);
}

void DischargeFileTexels(IDirect3DDevice8* device, const win32::FileIdentity& file, std::uint64_t texels) {
    Cache::Instance().Discharge(device, file, texels);
}

void AddFileTexture(const FileTextureKey& key, IDirect3DTexture8* texture, std::uint64_t texels,
                    const D3DXIMAGE_INFO& info) {
    auto* token = new (std::nothrow) Token(key, texels);
    if (!token) {
        DischargeFileTexels(key.device, key.file, texels);
        return;
    }
    token->Enter(texture, info);
    try {
        texture->SetPrivateData(kFileTextureToken, static_cast<IUnknown*>(token), sizeof(IUnknown*), D3DSPD_IUNKNOWN);
    } catch (const std::bad_alloc&) {
    }
    // When the texture took the token, it holds the only reference from here on; otherwise this
    // Release ends the token, and with it the entry and the texels.
    token->Release();
}

std::uint64_t FileTexelsHeld(IDirect3DDevice8* device) { return Cache::Instance().Held(device); }

std::uint64_t SetFileTextureTexelBudget(std::uint64_t texels) { return Cache::Instance().SetBudget(texels); }

std::uint64_t FileTextureTexelBudget() { return Cache::Instance().Budget(); }

std::shared_ptr<const ImageFileVerdict> RecallImageFile(const win32::FileIdentity& file) {
    if (const win32::LoadState* load = win32::CurrentLoad()) return load->Recall<ImageFileVerdict>(win32::KeyOf(file));
    return Cache::Instance().Recall(file);
}

void RememberImageFile(const win32::FileIdentity& file, std::shared_ptr<const ImageFileVerdict> verdict) {
    if (win32::LoadState* load = win32::CurrentLoad()) {
        load->Remember<ImageFileVerdict>(win32::KeyOf(file), std::move(verdict));
        return;
    }
    Cache::Instance().Remember(file, std::move(verdict));
}

}  // namespace d3dx
