#include "conclusion.h"

Conclusion ConclusionOf(const PatchOutcome& outcome)
{
    switch (outcome.verdict) {
    case PatchOutcome::Verdict::Success:
        return Conclusion::Patched;
    case PatchOutcome::Verdict::CheckAdvised:
        return Conclusion::CheckAdvised;
    case PatchOutcome::Verdict::None:
        break;
    }
    return Conclusion::NotPatched;
}
