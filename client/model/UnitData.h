#pragma once

#include <atomic>
#include <string>

class CAbstractionInfoCollection;

// Base of every abstraction holder and of the unit record: a load state and
// a link to the document's metadata cache. The state is atomic, so that a
// getter may read it while another thread loads the holder; the holder's
// structure members are guarded by whoever owns the holder.
class CUnitData {
public:
    enum { kNotLoaded = 0, kLoading = 1, kLoaded = 2 };

    CUnitData() = default;
    CUnitData(const CUnitData& other);
    virtual ~CUnitData() = default;
    CUnitData& operator=(const CUnitData& other);

    // Back to "not loaded": the next read through the collection asks the
    // server again.
    virtual void Invalidate();

    // The previous state; when it was "not loaded" the holder is now
    // "loading" and the caller reads it from the server.
    int BeginLoad();
    // True when loaded; otherwise "Loading" or "n/a" in `text`.
    bool IsLoaded(std::string& text) const;
    int GetLoadState() const { return m_loadState.load(); }
    void SetLoadState(int state) { m_loadState.store(state); }

    void SetInfoCollection(CAbstractionInfoCollection* info) { m_info = info; }
    CAbstractionInfoCollection* GetInfoCollection() const { return m_info; }

    static std::string GetYesNoText(bool value);
    static bool IsYesText(const std::string& text);
    static std::string GetEnabledText(bool value);
    static std::string GetValidText(bool value);
    static std::string GetOnlineText(bool value);
    static std::string GetDhcpText(bool value);
    static std::string GetSnmpVersionText(int version);
    static std::string GetTextOrEmpty(const std::string& text);

private:
    std::atomic<int> m_loadState{kNotLoaded};
    CAbstractionInfoCollection* m_info = nullptr;
};

// A holder that keeps one IDL structure whole (strings owned, copies deep),
// so the access layer can put it into an Any unchanged.
template <class TStruct>
class CStructHolder : public CUnitData {
public:
    using Struct = TStruct;

    CStructHolder() : m_data() {}

    void SetFromStruct(const TStruct& source)
    {
        m_data = source;
        SetLoadState(kLoaded);
    }
    const TStruct& GetStruct() const { return m_data; }
    TStruct& GetStruct() { return m_data; }

protected:
    // The member text, or the placeholder while not loaded.
    std::string Shown(const char* member) const
    {
        std::string text;
        if (IsLoaded(text)) {
            text = member != nullptr ? member : "";
        }
        return text;
    }

    TStruct m_data;
};
