#pragma once
// A particle effect: Play() throws a burst of particles from the object's current world position
// (and keeps emitting at `rate` for `duration` seconds). Particles live in world space, so they
// stay where they were thrown when the object moves on. Simulated each frame with the frame's
// time step; every random choice comes from pf::Random, so a seeded run repeats exactly.
#include <vector>

#include "platform/Component.h"
#include "platform/draw/Shape.h"
#include "platform/draw/WorldRenderer.h"

namespace pf {

class ParticleSystem : public Behaviour<ParticleSystem>, public WorldRenderer {
 public:
  struct Particle {
    Vec2 position;
    Vec2 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 0.1f;  // at birth
    float rotation = 0;  // degrees
    float spin = 0;      // degrees per second
  };

  // Emission.
  int burst = 20;          // particles thrown by Play()
  float rate = 0;          // particles per second while emitting
  float duration = 0;      // seconds of emission after Play(); 0 for a burst only
  bool loop = false;       // emission restarts after `duration`
  bool playOnEnable = false;
  float spread = 360;      // degrees of the cone of directions, centred on the object's up axis
  float emitRadius = 0;    // start points spread inside a disc of this radius
  int maxParticles = 500;

  // Each particle: ranges are (min, max), chosen uniformly.
  Vec2 lifetime{0.4f, 0.8f};  // seconds
  Vec2 speed{1.0f, 2.0f};     // world units per second
  Vec2 startSize{0.04f, 0.08f};  // world units
  float endSizeScale = 0;     // size at the end of life as a fraction of the start size
  Vec2 spin{0, 0};            // degrees per second
  Color startColor = Color::White();
  Color endColor{1, 1, 1, 0};  // colour over life: blended from start to end
  float gravity = 0;          // world units per second squared, pulling towards -y
  float damping = 0;          // fraction of the speed lost per second
  Shape shape = Shape::Of(ShapeKind::Circle);

  // Throws `burst` particles at the object's world position and starts the emission period.
  void Play();
  // Ends the emission; particles alive keep flying out their lives.
  void Stop() { run_.emitting = false; }
  // Removes every particle and ends the emission.
  void Clear();
  void Emit(int count);
  // Emitting, or particles still alive.
  bool isPlaying() const { return run_.emitting || !run_.particles.empty(); }
  bool isEmitting() const { return run_.emitting; }
  const std::vector<Particle>& particles() const { return run_.particles; }
  Color ColorAt(const Particle& p) const;
  float SizeAt(const Particle& p) const;
  // Advances by dt seconds; the engine calls it every frame.
  void Simulate(float dt);

  // "Play" and "Stop" by name, so that a clip event on the same object can throw a burst.
  bool CallMethod(std::string_view method) override;

  Kind kind() const override { return Kind::Particles; }
  Component& component() override { return *this; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  // What is flying now; a copy of the system (a template copy) starts with nothing.
  struct Run {
    Run() = default;
    Run(const Run&) {}
    Run& operator=(const Run&) = delete;
    std::vector<Particle> particles;
    bool emitting = false;
    float clock = 0;
    float carry = 0;
  };
  Run run_;
};

}  // namespace pf
