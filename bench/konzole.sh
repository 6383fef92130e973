# Sourced by the benches inside their own mount namespace: logind's state replaced by a session of
# "nobody" at seat0, since the transmitter does file work only with the rights of a user at the
# console.
konzolovy_uzivatel() {
  mount -t tmpfs none /run/systemd
  mkdir -p /run/systemd/seats /run/systemd/sessions
  printf 'ACTIVE=c1\nACTIVE_UID=65534\n' >/run/systemd/seats/seat0
  printf 'UID=65534\nUSER=nobody\nACTIVE=1\nSTATE=active\nCLASS=user\nTYPE=x11\nSEAT=seat0\n' >/run/systemd/sessions/c1
}
