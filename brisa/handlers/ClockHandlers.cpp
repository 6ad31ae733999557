// Camera clock commands.

#include "brisa/Dispatcher.h"
#include "brisa/board/ICameraBoard.h"
#include "brisa/handlers/Handlers.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkDateTime.h"
#include "common/link/LinkStatus.h"

namespace brisa {

using kestryl::link::LinkCommand;
using kestryl::link::LinkDateTime;
using kestryl::link::toId;

// SetClock unpacks the date and time from parameters 1 to 4. GetClockTime packs the board time the
// same way into results 1 to 4, in the order toWords gives, so the two commands match.
void registerClockHandlers(Dispatcher& dispatcher, ICameraBoard& board) {
    dispatcher.add(toId(LinkCommand::SetClock), [&board](CommandBuffer& b) {
        const LinkDateTime t = LinkDateTime::fromWords(b.param(1), b.param(2), b.param(3), b.param(4));
        const SystemTime time{t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.millisecond};
        // Any nonzero return from setSystemTime is reported to the host as LINK_FAILED.
        b.setStatus(board.setSystemTime(time) == 0 ? kestryl::link::LINK_OK : kestryl::link::LINK_FAILED);
    });
    dispatcher.add(toId(LinkCommand::GetClockTime), [&board](CommandBuffer& b) {
        const SystemTime now = board.systemTime();
        const LinkDateTime t{now.year, now.month,  now.dayOfWeek, now.day,
                             now.hour, now.minute, now.second,    now.millisecond};
        const auto words = t.toWords();
        // Result slot i + 1 carries word i, so words 0 to 3 land in results 1 to 4.
        for (int i = 0; i < 4; ++i) {
            b.setResult(i + 1, words[static_cast<size_t>(i)]);
        }
        b.setStatus(kestryl::link::LINK_OK);
    });
}

} // namespace brisa
