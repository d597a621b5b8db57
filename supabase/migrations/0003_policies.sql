-- Who reads and writes what. A customer sees only their own rows; staff see
-- every customer's. Staff are the accounts whose profile says is_admin (a
-- column no customer may write) or whose app metadata, which only the shop
-- and the authentication service write, holds the role "staff". Nothing the
-- user writes (user metadata, the token's other claims) makes anyone staff.
create function private.is_staff() returns boolean
language sql stable security definer
set search_path = ''
as $$
  select coalesce(
    (select p.is_admin from public.profiles p where p.id = auth.uid())
    or (select u.raw_app_meta_data ->> 'qem_role' = 'staff' from auth.users u where u.id = auth.uid()),
    false)
$$;
revoke all on function private.is_staff() from public;
grant execute on function private.is_staff() to authenticated, service_role;

alter table public.profiles enable row level security;
alter table public.app_versions enable row level security;
alter table public.installs enable row level security;
alter table public.usage_events enable row level security;
alter table public.connection_reports enable row level security;
alter table public.dtc_reports enable row level security;
alter table public.debug_reports enable row level security;
alter table public.diag_submissions enable row level security;
alter table public.log_profiles enable row level security;
alter table public.qem_vehicles enable row level security;
alter table private.handled_requests enable row level security;

create policy "own profile, or staff" on public.profiles for select to authenticated
  using (id = (select auth.uid()) or (select private.is_staff()));
create policy "own profile" on public.profiles for update to authenticated
  using (id = (select auth.uid())) with check (id = (select auth.uid()));

-- Read before anyone signs in: the start-up gate's version check.
create policy "published versions" on public.app_versions for select to anon, authenticated
  using (true);

-- The reports: written by the procedures only, read by their sender and staff.
create policy "own installs, or staff" on public.installs for select to authenticated
  using (user_id = (select auth.uid()) or (select private.is_staff()));
create policy "own events, or staff" on public.usage_events for select to authenticated
  using (user_id = (select auth.uid()) or (select private.is_staff()));
create policy "own connections, or staff" on public.connection_reports for select to authenticated
  using (user_id = (select auth.uid()) or (select private.is_staff()));
create policy "own code readings, or staff" on public.dtc_reports for select to authenticated
  using (user_id = (select auth.uid()) or (select private.is_staff()));
create policy "own error reports, or staff" on public.debug_reports for select to authenticated
  using (user_id = (select auth.uid()) or (select private.is_staff()));
create policy "own diagnosis reports, or staff" on public.diag_submissions for select to authenticated
  using (user_id = (select auth.uid()) or (select private.is_staff()));

-- Profiles: a customer reads those meant for them or for everyone; staff
-- prepare them.
create policy "profiles for me, or staff" on public.log_profiles for select to authenticated
  using (user_id = (select auth.uid()) or user_id is null or (select private.is_staff()));
create policy "staff add profiles" on public.log_profiles for insert to authenticated
  with check ((select private.is_staff()));
create policy "staff change profiles" on public.log_profiles for update to authenticated
  using ((select private.is_staff())) with check ((select private.is_staff()));
create policy "staff remove profiles" on public.log_profiles for delete to authenticated
  using ((select private.is_staff()));

-- The tuned cars' records name their owners: staff only. Customers learn what
-- their screens show through qem_vehicle_status.
create policy "staff read tuned cars" on public.qem_vehicles for select to authenticated
  using ((select private.is_staff()));
