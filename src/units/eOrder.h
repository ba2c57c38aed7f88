// The order base: what every order of a unit shares.
//
// An order is executed once per quant until it reports that it finished
// (0 running, 1 done, 2 failed). A supervisor may follow it through an
// eOrderReport; others ask it for facts through an eOrderQuery. Orders are
// made blank by their registered class name and copied by writing their
// fields as structured text and reading them into a new instance (Clone).
// The registry is built at start-up and only read afterwards.
// Main thread, inside quants.
#pragma once

#include <cstdint>
#include <string>

class eOrder;
class eOrdered;
class eSDLReader;
class eSDLWriter;
class eSyncer;

// A supervisor's record of an order it follows. Both sides clear the link
// when they go: a freed order leaves order null, a freed record leaves the
// order without a sink. A record follows one order at a time: attached to
// another, it leaves the first.
struct eOrderReport
{
    eOrderReport() = default;
    ~eOrderReport();
    eOrderReport(const eOrderReport&) = delete;
    eOrderReport& operator=(const eOrderReport&) = delete;

    eOrder* order = nullptr;
    // 0 running, 1 done, 2 failed; 1 once the record is detached.
    int32_t report = 0;
};

// What others ask the running order. The values are pointer-sized; which
// one means what depends on the kind.
struct eOrderQuery
{
    enum eKind : int32_t {
        KindRepair = 1,
        // value: the asker's Order::ePathAnswer to fill.
        KindPath = 2,
        KindCountMoves = 3,
        KindBind = 4,
        // value: the name asked for (a const char*).
        KindName = 5,
        KindAirPath = 6,
    };
    int32_t kind = 0;
    intptr_t value = 0;
    intptr_t value2 = 0;
    intptr_t value3 = 0;
};

// One registered order class: its name and a creator of blank instances.
struct eOrderRegistration
{
    const char* name = nullptr;
    eOrder* (*create)() = nullptr;
    eOrderRegistration* next = nullptr;
};

class eOrder
{
public:
    enum eReport : int32_t { Running = 0, Done = 1, Failed = 2 };
    enum eFlagBit : uint32_t {
        FlagRetryMask = 0xFFFF,
        FlagStarted = 0x10000,
        FlagDone = 0x20000,
        FlagNeedsFinish = 0x40000,
        FlagStopPending = 0x80000,
        FlagPaused = 0x100000,
        FlagPlayerCommand = 0x200000,
    };

    eOrder() = default;
    // Leaves an attached sink with order null.
    // Potentially throwing: a single order refuses fatally to go while it
    // holds an effect or a child, and the test handler throws.
    virtual ~eOrder() noexcept(false);
    eOrder(const eOrder&) = delete;
    eOrder& operator=(const eOrder&) = delete;

    // 0 while it runs; 1 done, 2 failed. The base is done at once.
    virtual int Execute() { return Done; }
    virtual void Stop() {}
    virtual const char* GetName() const { return "eGenericOrder"; }
    virtual void WriteSyncState(eSyncer& syncer) const { (void)syncer; }
    // The registry holds a class of the order's name.
    virtual bool IsRegistered() const;
    // The class's own fields, positionally, without keywords.
    virtual void Load(eSDLReader& reader) { (void)reader; }
    virtual void Save(eSDLWriter& writer) const { (void)writer; }
    // The base answers kind 5 (its name, case-insensitively) only.
    virtual bool Query(eOrderQuery& query) const;
    // Detaches the current sink (order null, report 1), then keeps the new
    // one, taken from the order it followed, if any.
    virtual void SetReportSink(eOrderReport* sink);
    virtual void OnOwnerSet() {}
    // "[name] " and the details, indented by two blanks a level; continued
    // lines keep the indentation.
    virtual void Describe(std::string& text, int indent) const;
    virtual void DescribeDetails(std::string& text) const { (void)text; }

    // Stores the owner, runs OnOwnerSet and hands the owner down to the
    // order's child, if it has one.
    void SetOwner(eOrdered* owner);
    eOrdered* GetOwner() const { return m_owner; }
    eOrderReport* GetReportSink() const { return m_sink; }
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t bit) const { return (m_flags & bit) != 0; }
    void SetFlag(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    int RetryCount() const { return int(m_flags & FlagRetryMask); }
    void SetRetryCount(int count) { m_flags = (m_flags & ~uint32_t(FlagRetryMask)) | (uint32_t(count) & FlagRetryMask); }

    // A new unstarted order of the same class with the same saved fields;
    // no owner, no sink. A class the registry lacks is fatal.
    eOrder* Clone() const;
    std::string DescribeToString() const;

    // ---- the registry: a list in registration order, searched from its
    // head case-insensitively, so a name registered twice makes the class
    // of its first record.
    static void Register(eOrderRegistration& record, const char* name, eOrder* (*create)());
    static void ResetRegistry();
    static const eOrderRegistration* FindRegistration(const char* name);
    static const eOrderRegistration* FindRegistration(const std::string& name)
    {
        return FindRegistration(name.c_str());
    }
    // A blank order of the class, or null.
    static eOrder* CreateByName(const char* name);
    static eOrder* CreateByName(const std::string& name) { return CreateByName(name.c_str()); }
    static const eOrderRegistration* RegistryHead();

protected:
    // The order this one owns and runs, for handing the owner down.
    virtual eOrder* OwnedChild() const { return nullptr; }

private:
    friend struct eOrderReport;

    eOrdered* m_owner = nullptr;
    eOrderReport* m_sink = nullptr;
    uint32_t m_flags = 0;
};
