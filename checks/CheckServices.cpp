/*
 * Fills the service slots that the bus layer and the update description call through: two lambdas
 * that capture the Program by reference, so it must outlive them, and three plain function
 * pointers.
 */
#include "CheckServices.h"

#include "DeviceIdentity.h"
#include "DeviceUpdateParams.h"
#include "SectionChecks.h"
#include "UpdateDescription.h"

namespace nv {

void InstallCheckServices(Program& p)
{
    p.bus.services.printDeviceList = [&p](const bus::Bytes& reply, bool keepKeypadSlots) {
        return PrintDeviceList(p, reply, keepKeypadSlots);
    };
    p.bus.services.clearDeviceIds = [&p] { ClearDeviceIds(p); };

    DescriptionChecks& s = p.services.descriptionChecks;
    s.sectionCheck = CheckDeviceSectionParams;
    s.verifyDataFile = VerifyUpdateDataFile;
    s.checkRecord = CheckDeviceUpdateParams;
}

} // namespace nv
