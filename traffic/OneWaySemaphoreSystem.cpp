#include "traffic/OneWaySemaphoreSystem.hpp"

void OneWaySemaphoreSystem::Setup() {
    for (const auto& l : firstWayCarLights)
        if (auto* v = l.get()) v->ChangeRed(true);
    for (const auto& l : allPeopleLights)
        if (auto* v = l.get()) v->ChangeRed(true);
    curCarLights = firstWayCarLights;
}

void OneWaySemaphoreSystem::SetFlow() {
    if (peopleSemaphoreState) {
        flickType = FlickType::PeopleGreen;
        start_sequence("PeopleLights", PeopleLights());
    } else {
        flickType = FlickType::CarGreen;
        start_sequence("YellowOn", YellowOn());
    }
}

void OneWaySemaphoreSystem::ChangeSemaphoreState() {
    peopleSemaphoreState = !peopleSemaphoreState;
    SetFlow();
}

void OneWaySemaphoreSystem::StartFlick() {
    greenFlicking = true;
    currentFlickCount = 0;
    currentFlickRate = flickRate;
}

void OneWaySemaphoreSystem::GreenGlow(bool on) {
    if (flickType == FlickType::CarGreen) {
        for (const auto& l : curCarLights)
            if (auto* v = l.get()) v->ChangeGreenEmission(on);
    } else if (flickType == FlickType::PeopleGreen) {
        for (const auto& l : allPeopleLights)
            if (auto* v = l.get()) v->ChangeGreenEmission(on);
    }
}

void OneWaySemaphoreSystem::Flick() {
    if (FlipFlicker()) {
        GreenGlow(false);
        ++currentFlickCount;
    } else {
        // The first toggle of a phase lights a glow that is already lit.
        GreenGlow(true);
    }
}

void OneWaySemaphoreSystem::EndFlick() {
    greenFlicking = false;
    if (flickType == FlickType::PeopleGreen) {
        for (const auto& l : allPeopleLights) {
            if (auto* v = l.get()) {
                v->ChangeGreen(false);
                v->ChangeRed(true);
            }
        }
        start_sequence("Red", Red());
    } else if (flickType == FlickType::CarGreen) {
        for (const auto& l : curCarLights) {
            if (auto* v = l.get()) {
                v->ChangeGreen(false);
                v->ChangeYellow(true);
            }
        }
        start_sequence("YellowOff", YellowOff());
    }
}

engine::Sequence OneWaySemaphoreSystem::YellowOn() {
    for (const auto& l : curCarLights)
        if (auto* v = l.get()) v->ChangeYellow(true);
    co_await engine::seconds(yellowTime);
    start_sequence("Green", Green());
}

engine::Sequence OneWaySemaphoreSystem::Green() {
    for (const auto& l : curCarLights) {
        if (auto* v = l.get()) {
            v->ChangeRed(false);
            v->ChangeYellow(false);
            v->ChangeGreen(true);
        }
    }
    co_await engine::seconds(greenTime);
    StartFlick();
}

engine::Sequence OneWaySemaphoreSystem::YellowOff() {
    for (const auto& l : curCarLights)
        if (auto* v = l.get()) v->ChangeYellow(true);
    co_await engine::seconds(yellowTime);
    for (const auto& l : curCarLights)
        if (auto* v = l.get()) v->ChangeYellow(false);
    start_sequence("Red", Red());
}

engine::Sequence OneWaySemaphoreSystem::Red() {
    for (const auto& l : curCarLights)
        if (auto* v = l.get()) v->ChangeRed(true);
    co_await engine::seconds(redTime);
    ChangeSemaphoreState();
}

engine::Sequence OneWaySemaphoreSystem::PeopleLights() {
    for (const auto& l : allPeopleLights) {
        if (auto* v = l.get()) {
            v->ChangeRed(false);
            v->ChangeGreen(true);
        }
    }
    co_await engine::seconds(peopleTime);
    StartFlick();
}

void OneWaySemaphoreSystem::describe(engine::Schema<OneWaySemaphoreSystem>& s) {
    describe_one_way(s);
}
CURBSIDE_COMPONENT(OneWaySemaphoreSystem)
