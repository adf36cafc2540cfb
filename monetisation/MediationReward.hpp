// The shape of the six reward offers that go through the ad-mediation package (levelpara,
// levelodulpara, nosodul, driftodul, failodullevelatla, TestAds): on start they set the
// package up (and its banner when `bannerdurum` is set), their buttons show a rewarded video
// or an interstitial, and the video's completion grants the member's reward. Every
// completion counts as a watched video, a skipped one too: the package's members were
// always generous.
//
// Each member is a thin named class with its own scene fields and its grant:
//   class TestAds : public MediationReward<TestAds> { void grant() override; ... };
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"
#include "sdk/Mediation.hpp"

class MediationRewardBase : public engine::Component {
  public:
    bool bannerdurum = false;  // show the package's banner on start

    void on_start() override;
    void bannergizle();
    void rewardads_show();
    void gecisac();
    void InterstitialClosed(const std::string& advertiser);
    void CompleteMethod(bool completed, const std::string& advertiser);

  protected:
    // What the member gives between the completion's two log lines.
    virtual void grant() = 0;
    sdk::Mediation* mediation() const;
};

template <class Self>
class MediationReward : public MediationRewardBase {
  protected:
    // The shape's field first, the member's own after it, then the three buttons.
    static void describe_shape(engine::Schema<Self>& s) {
        s.field("bannerdurum", static_cast<bool Self::*>(&MediationRewardBase::bannerdurum));
    }
    static void describe_handlers(engine::Schema<Self>& s) {
        s.handler("bannergizle", static_cast<void (Self::*)()>(&MediationRewardBase::bannergizle))
            .handler("rewardads_show",
                     static_cast<void (Self::*)()>(&MediationRewardBase::rewardads_show))
            .handler("gecisac", static_cast<void (Self::*)()>(&MediationRewardBase::gecisac));
    }
};
