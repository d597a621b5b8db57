-- What each API role may do, table by table and procedure by procedure. The
-- platform grants everything in public to the API roles by default; here all
-- of it is taken back and only what the program needs is given. Row-level
-- security then narrows each grant to the caller's rows.
revoke all on all tables in schema public from anon, authenticated;
revoke all on all sequences in schema public from anon, authenticated;
revoke all on all functions in schema public from public, anon, authenticated;
revoke all on all tables in schema private from public, anon, authenticated;
revoke all on all functions in schema private from public, anon, authenticated;

grant select on public.app_versions to anon, authenticated;

-- A customer reads their profile and changes their name and phone: never
-- is_admin, the e-mail (the authentication service's) or the id.
grant select on public.profiles to authenticated;
grant update (name, phone) on public.profiles to authenticated;

grant select on public.installs, public.usage_events, public.connection_reports, public.dtc_reports,
  public.debug_reports, public.diag_submissions, public.qem_vehicles to authenticated;
grant select, insert, update, delete on public.log_profiles to authenticated;
grant select on public.diag_reports to authenticated;

grant execute on function
  public.report_events(jsonb), public.report_install(jsonb), public.report_connection(jsonb),
  public.report_dtc(jsonb), public.report_debug(jsonb), public.report_diag(jsonb),
  public.my_log_profiles(jsonb), public.qem_vehicle_status(jsonb), public.flag_qem_vehicle(jsonb),
  public.set_diag_report_status(jsonb)
  to authenticated;

-- The policies' staff check runs as the caller.
grant execute on function private.is_staff() to authenticated;

grant all on all tables in schema public to service_role;
grant all on all sequences in schema public to service_role;
grant execute on all functions in schema public to service_role;
