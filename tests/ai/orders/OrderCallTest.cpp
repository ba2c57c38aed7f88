// A required call of a reflected function.
#include "ai/orders/eOrderCall.h"

#include "TestSupport.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPack.h"
#include "data/eDDAServer.h"
#include "data/eDDATypeRegistry.h"
#include "data/eDDAValue.h"

#include <gtest/gtest.h>

namespace {

// Describe answers both the lookup and the call of Fire. The round count starts at 1, and
// PropertyInt may replace it before it is added to fired: the packed 3 gives 3, and the next call,
// without values, adds the default 1 and gives 4.
struct eGun : DDA::eServer
{
    int fired = 0;
    const char* GetClassName() const override { return "eGun"; }
    void Describe() override
    {
        if (DDA::Section("weapon")) {
            int rounds = 1;
            switch (DDA::Function("Fire", DDA::TypeOf<void>())) {
            case DDA::FunctionFind:
            case DDA::FunctionCall:
                DDA::PropertyInt("rounds", rounds);
                // Finding and calling share this branch, so the side effect waits for IsCallDone;
                // a mere lookup must not count rounds.
                if (DDA::IsCallDone())
                    fired += rounds;
                break;
            }
            DDA::EndSection();
        }
    }
};

TEST(OrderCall, CallsWithValuesOrStopsNamingTheFunction)
{
    DDA::ResetTypeRegistry();
    DDA::RegisterDataTypes();
    eGun gun;
    std::vector<DDA::eValue> values(1);
    DDA::Pack(3, values[0]);
    DDA::Call(gun, "weapon/Fire", &values);
    EXPECT_EQ(gun.fired, 3);
    DDA::Call(gun, "weapon/Fire", nullptr);
    EXPECT_EQ(gun.fired, 4);
    EXPECT_FATAL(DDA::Call(gun, "weapon/Reload", nullptr),
                 "Function \"weapon/Reload\" not found in class \"eGun\"");
}

} // namespace
