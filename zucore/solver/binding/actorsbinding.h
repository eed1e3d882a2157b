#pragma once
// The solver library's avatar calls for the actor list.
namespace zucore::solver::binding {

int createAvatar();  // a negative index when refused
void setAvatarName(int avatar, const char* name);
void removeAvatar(int avatar);
int avatarCount();

}  // namespace zucore::solver::binding
